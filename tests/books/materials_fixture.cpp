/*
 * Builds the app's provider container for a test, with the stubbed service, storage, database,
 * clock and session put in as overrides. Switching session rebuilds the service and container but
 * keeps the same database and stub, so stored rows and replies carry over.
 */
#include "books/materials_fixture.h"

#include "core/network/network_providers.h"
#include "core/persistence/persistence_providers.h"
#include "core/providers/clock_provider.h"
#include "support/app_harness.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kestrine::test {

MaterialsTest::MaterialsTest()
{
    useSession(SessionSnapshot::local());
}

MaterialsTest::~MaterialsTest()
{
    // The container goes first, so its providers are gone before the database they were given
    // closes.
    container.reset();
    await(db->close());
}

void MaterialsTest::useSession(std::optional<SessionSnapshot> session)
{
    // Noted before session is moved into the overrides below.
    const bool settles = session.has_value();
    // Each session keeps its own stored session, as a sign-in leaves it.
    static int sessions = 0;
    // The counter is static, so numbering runs on across fixtures: preferences-1.ini, then
    // preferences-2.ini.
    service = std::make_unique<ServiceSession>(
        stub, storage.path(QStringLiteral("preferences-%1.ini").arg(++sessions)), session);
    std::vector<ProviderOverride> overrides = service->overrides();
    overrides.insert(overrides.end(),
        { storage.override(), appDatabaseProvider.overrideWithValue(db),
            clockProvider.overrideWithValue(std::shared_ptr<Clock>(clock)), fixedSession(std::move(session)) });
    container = std::make_unique<ProviderContainer>(std::move(overrides));
    // The session settles before the test reads it.
    if (settles) {
        waitUntil([this] { return !container->read(sessionControllerProvider).isLoading(); });
    }
}

void MaterialsTest::reply(const std::string& method, const std::string& path, const Json& data)
{
    // A path of "/books" is answered at "/api/books", with data inside the envelope.
    stub.onJson(method, "/api" + path, Json { { "code", 200 }, { "message", "ok" }, { "data", data } });
}

QString MaterialsTest::writeFile(const QString& relative, const QByteArray& bytes) const
{
    const QString path = files.filePath(relative);
    // QFile does not create missing parent folders.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

QStringList MaterialsTest::filesIn(const QString& relative) const
{
    // Subfolders are left out, and a missing folder gives an empty list.
    return QDir(root(relative)).entryList(QDir::Files, QDir::Name);
}

} // namespace kestrine::test
