/*
 * Builds the running app behind the home tests and gives them short ways into it. start() makes
 * the service session, joins the provider overrides, builds the harness from them and waits until
 * the session is known. The accessors for the database, the pages, the dialog and the snack bar go
 * through that harness, as does insertMaterial, so they need start() first. reply, writeFile and
 * writeCover touch just the stub and the temporary folders, so they can also prepare things before
 * it.
 */
#include "home/home_fixture.h"

#include "app/app_router.h"
#include "app/vellumix_app.h"
#include "core/config/config_providers.h"
#include "core/network/network_providers.h"
#include "core/persistence/persistence_providers.h"
#include "core/platform/platform_providers.h"
#include "core/providers/clock_provider.h"
#include "core/session/account_guard.h"
#include "core/session/file_dialog_providers.h"
#include "features/books/presentation/import_material_dialog.h"
#include "features/home/presentation/home_page.h"
#include "features/home/presentation/material_center_tab.h"
#include "shared/widgets/overlay_host.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>

namespace kestrine::test {

HomeTest::HomeTest() = default;

HomeTest::~HomeTest()
{
    // The app goes first, while the session, stub, fakes and storage it was built on still exist.
    harness.reset();
}

void HomeTest::start(std::optional<SessionSnapshot> session, QSize size)
{
    // Passed on without a move, because fixedSession below still needs the value.
    service = std::make_unique<ServiceSession>(stub, storage.path(QStringLiteral("preferences.ini")), session);
    std::vector<ProviderOverride> overrides = service->overrides();
    overrides.insert(overrides.end(),
        { storage.override(), clockProvider.overrideWithValue(std::shared_ptr<Clock>(clock)),
            fileSelectorProvider.overrideWithValue(std::shared_ptr<platform::FileSelector>(selector)),
            textToSpeechProvider.overrideWithValue(std::shared_ptr<platform::TextToSpeech>(speech)),
            fixedSession(std::move(session)) });
    // Copied at this point, so an override added after start() has no effect until the next
    // start().
    overrides.insert(overrides.end(), extraOverrides.begin(), extraOverrides.end());
    harness = std::make_unique<AppHarness>(std::move(overrides), size);
    // insertMaterial reads its owner from the session, so the session must have finished loading
    // before a test goes on.
    waitUntil([this] { return !container().read(sessionControllerProvider).isLoading(); });
}

void HomeTest::reply(const std::string& method, const std::string& path, const Json& data)
{
    // Callers leave out "/api": "/materials" answers "/api/materials". The code is fixed at 200,
    // so a refusal is set with stub.onJson instead.
    stub.onJson(method, "/api" + path, Json { { "code", 200 }, { "message", "ok" }, { "data", data } });
}

QString HomeTest::writeFile(const QString& name, const QByteArray& bytes) const
{
    const QString path = files.filePath(name);
    QFile file(path);
    // EXPECT, since ASSERT cannot be used in a function that returns a value. The file is closed,
    // and so written out, when it leaves scope.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

QString HomeTest::writeCover(const QString& name) const
{
    const QString folder = storage.documents() + QStringLiteral("/kestrine/covers");
    QDir().mkpath(folder);
    QImage image(60, 80, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QString path = folder + QLatin1Char('/') + name;
    image.save(path, "PNG");
    return path;
}

qint64 HomeTest::insertMaterial(const QString& name, const QString& type, const QString& suffix,
    const QString& sourceType, std::optional<QString> cover, const QString& category, std::optional<qint64> userId)
{
    // value_or evaluates its argument even when `userId` is given, so start() must have run in
    // either case.
    const qint64 owner = userId.value_or(container().read(learnerGuardProvider).materialsUserId());
    return await(db().insert(UserMaterialsCompanion::insert(
        { .userId = owner, .name = name, .type = type, .fileSuffix = suffix, .sourceType = sourceType },
        { .category = category, .coverUrl = cover })));
}

AppDatabase& HomeTest::db()
{
    return *container().read(appDatabaseProvider);
}

HomePage* HomeTest::homePage()
{
    return harness->app().findChild<HomePage*>();
}

MaterialCenterTab* HomeTest::centre()
{
    HomePage* page = homePage();
    return page ? page->materialCenter() : nullptr;
}

ImportMaterialDialog* HomeTest::dialog()
{
    return harness->app().findChild<ImportMaterialDialog*>();
}

QString HomeTest::snackBar()
{
    return harness->app().overlays()->currentSnackBarText();
}

} // namespace kestrine::test
