/*
 * Supplies the reply envelopes and chapters the quiz tests feed in, and drives the root view for
 * them. A test registers its stub replies and sets `chapters` before open(), which builds the
 * harness if there is none and otherwise only navigates the existing one. Resetting `harness`
 * between two open() calls therefore gives a fresh program over the same stub, clock and call
 * watch.
 */
#include "quiz/quiz_fixture.h"

#include "app/app_router.h"
#include "app/app_theme.h"
#include "app/vellumix_app.h"
#include "core/network/network_providers.h"
#include "core/providers/clock_provider.h"
#include "features/study/study_providers.h"

#include <QApplication>
#include <QDir>
#include <QTest>

namespace kestrine::test {

Json quizOk(Json data)
{
    Json body = { { "code", 200 } };
    // Null data leaves the key out: quizOk() gives {"code": 200} with no "data" at all.
    if (!data.is_null()) {
        body["data"] = std::move(data);
    }
    return body;
}

ChapterInfo quizChapter(qint64 startOffset, std::optional<qint64> articleId)
{
    ChapterInfo chapter;
    chapter.id = QStringLiteral("chapter-%1").arg(startOffset);
    chapter.title = QStringLiteral("Chapter");
    chapter.state = articleId ? QStringLiteral("complete") : QStringLiteral("draft");
    chapter.startOffset = startOffset;
    chapter.endOffset = startOffset + 100;
    chapter.remoteArticleId = articleId;
    return chapter;
}

void QuizScreenTest::SetUp()
{
    NetworkTest::SetUp();
    service = std::make_unique<ServiceSession>(stub, dir.filePath(QStringLiteral("session.ini")), signedInSession());
}

void QuizScreenTest::TearDown()
{
    // The harness holds a provider override that captures this fixture, so it goes before the base
    // class tears down.
    harness.reset();
    NetworkTest::TearDown();
}

void QuizScreenTest::open(const QString& location)
{
    if (!harness) {
        if (!qEnvironmentVariableIsEmpty("KESTRINE_SCREENSHOT_DIR")) {
            // Pictures show the pages in the theme the program runs with.
            AppTheme::light().apply(*qApp);
        }
        std::vector<ProviderOverride> overrides {
            clockProvider.overrideWithValue(clock),
            studyChaptersProvider.overrideWith(
                [this](Ref&, const LearnersOwn<QString>&, StreamSink<std::vector<ChapterInfo>> sink) {
                    // Read when the provider starts, not when the harness is built. Unset, the
                    // stream stays open without a value, which is the "not loaded yet" state.
                    if (chapters) {
                        sink.add(*chapters);
                    }
                }),
            fixedSession(signedInSession()),
        };
        for (ProviderOverride& each : service->overrides()) {
            overrides.push_back(std::move(each));
        }
        harness = std::make_unique<AppHarness>(std::move(overrides));
        harness->container().read(dioProvider)->addInterceptor(calls);
    }
    harness->router().go(location);
    harness->settle();
}

void QuizScreenTest::click(QWidget* widget)
{
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    settle();
}

void QuizScreenTest::shoot(const QString& name)
{
    const QByteArray dir = qgetenv("KESTRINE_SCREENSHOT_DIR");
    if (dir.isEmpty()) {
        return;
    }
    settle();
    window().grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(name + QStringLiteral(".png")));
}

} // namespace kestrine::test
