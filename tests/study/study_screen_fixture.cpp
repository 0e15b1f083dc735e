/*
 * Runs the app's root view for screen tests over the base fixture's database and fake clock. The
 * first open() builds the service session and the harness; later calls only navigate the same
 * window. The other helpers reach the window through that harness, so a test calls open() before
 * any of them.
 */
#include "study/study_screen_fixture.h"

#include "app/app_router.h"
#include "app/app_theme.h"
#include "app/vellumix_app.h"
#include "core/persistence/persistence_providers.h"
#include "core/providers/clock_provider.h"
#include "core/session/file_dialog_providers.h"
#include "features/study/study_providers.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTest>

namespace kestrine::test {

StudyScreenTest::StudyScreenTest()
{
    owner = userIdOf(*signedInSession().user);
}

void StudyScreenTest::TearDown()
{
    // The view and its container go before the base class tears down, because they were given its
    // database and clock.
    harness.reset();
    StudyTest::TearDown();
}

void StudyScreenTest::open(const QString& location)
{
    if (!harness) {
        // The light theme is applied only when pictures are wanted.
        if (!qEnvironmentVariableIsEmpty("KESTRINE_SCREENSHOT_DIR")) {
            AppTheme::light().apply(*qApp);
        }
        service
            = std::make_unique<ServiceSession>(stub, dir.filePath(QStringLiteral("session.ini")), signedInSession());
        std::vector<ProviderOverride> overrides {
            data.storage.override(),
            appDatabaseProvider.overrideWithValue(data.db),
            clockProvider.overrideWithValue(std::shared_ptr<Clock>(data.clock)),
            fileSelectorProvider.overrideWithValue(std::shared_ptr<platform::FileSelector>(files)),
            fixedSession(signedInSession()),
        };
        // Appended last, so where the service overrides a provider already in the list, its
        // version wins.
        for (ProviderOverride& each : service->overrides()) {
            overrides.push_back(std::move(each));
        }
        harness = std::make_unique<AppHarness>(std::move(overrides));
    }
    harness->router().go(location);
    harness->settle();
}

QWidget& StudyScreenTest::window()
{
    return harness->app();
}

void StudyScreenTest::settle()
{
    harness->settle();
}

QString StudyScreenTest::location()
{
    return harness->router().location();
}

void StudyScreenTest::click(QWidget* widget)
{
    // A null widget ends only this helper; the calling test records the failure and runs on.
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    settle();
}

QString StudyScreenTest::labelText(const QString& name)
{
    // Only visible labels are found, so a hidden label reads as "", just like a missing or an
    // empty one.
    QLabel* label = find<QLabel>(name);
    return label ? label->text() : QString();
}

void StudyScreenTest::shoot(const QString& name)
{
    const QByteArray dir = qgetenv("KESTRINE_SCREENSHOT_DIR");
    if (dir.isEmpty()) {
        return;
    }
    // The desktop size and a phone's, then back.
    const QSize before = window().size();
    // With the name "cards" this writes cards.png at 1280x800 and cards_phone.png at 390x844.
    for (const auto& [size, suffix] : { std::pair { QSize(1280, 800), "" }, std::pair { QSize(390, 844), "_phone" } }) {
        harness->resize(size);
        settle();
        window().grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(name + QString::fromLatin1(suffix) + ".png"));
    }
    harness->resize(before);
    settle();
}

QString StudyScreenTest::addCard(const QString& documentId, const QString& quote, const QString& answer, qint64 offset,
    const QString& kind, bool candidate)
{
    await(repo->addCard(
        documentId, quote, answer, offset, kind, candidate, candidate ? QStringLiteral("ai") : QStringLiteral("user")));
    // The id is looked up by quote and offset, so two cards of one document that share both yield
    // the first one's id.
    for (const StudyCard& card : cardRows(documentId)) {
        if (card.quote == quote && card.startOffset == offset) {
            return card.id;
        }
    }
    // Not fatal: the test is marked failed but continues with an empty id.
    ADD_FAILURE() << quote.toStdString();
    return {};
}

} // namespace kestrine::test
