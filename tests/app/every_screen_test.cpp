// Every route of the application on the real root view offscreen, for the local learner and for a
// signed-in member whose service cannot be reached (a closed loopback port): at phone width no page
// scrolls sideways, no visible text shows an exception's class name or the transport's English, and
// the tooltip and accessible name of every button are in the interface's language.
#include "app/app_router.h"
#include "app/vellumix_app.h"
#include "core/config/app_config.h"
#include "core/config/config_providers.h"
#include "core/network/http_client.h"
#include "core/network/network_providers.h"
#include "shared/widgets/elided_label.h"

#include "support/app_harness.h"
#include "support/service_session.h"
#include "support/service_stub.h"
#include "support/test_environment.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollBar>

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// What a learner reads when the service cannot be reached.
const QString kUnreachable = QStringLiteral("无法连接服务器，请检查网络后重试");

// A screen's own fixed words for a failed load, where its part gives them.
struct Screen {
    const char* location;
    // As the member: the screen loads from the service and shows that it could not, in the
    // client's sentence (true) or in `failure`, its own words.
    bool showsUnreachable;
    const char* failure = nullptr;
};

const Screen kScreens[] = {
    { "/notes", false },
    { "/vocab", false },
    { "/community", true },
    { "/home", true },
    { "/profile", false },
    { "/profile/settings", false },
    { "/profile/member", true },
    { "/profile/sync", false },
    { "/cards", false },
    { "/wrong", true, "错题本加载失败" },
    { "/official-words", true, "词库加载失败" },
    { "/vocab-graph", false },
    { "/sync", false },
    { "/member", true },
    { "/income", true },
    { "/bookshelf", true },
    { "/books/1/read", true },
    { "/notes-library", false },
    { "/community/publish", false },
    { "/notebooks/nb/capture", false },
    { "/notebooks/nb", false },
    { "/notebooks/nb/import", false },
    { "/notebooks/nb/import/text", false },
    { "/documents/doc/read", false },
    { "/documents/doc/study", false },
    { "/documents/doc/cards", false },
    { "/documents/doc/quiz", false },
};

// The texts the learner can see on the window: labels, button captions and field contents.
QStringList visibleTexts(QWidget* window)
{
    QStringList texts;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(window)) {
            continue;
        }
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            texts << label->text();
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            texts << button->text();
        } else if (auto* field = qobject_cast<QLineEdit*>(widget)) {
            texts << field->text() << field->placeholderText();
        } else if (auto* elided = qobject_cast<ElidedLabel*>(widget)) {
            texts << elided->text();
        }
    }
    texts.removeAll(QString());
    return texts;
}

bool showsFailure(QWidget* window, const Screen& screen)
{
    const QString failure = screen.failure ? QString::fromUtf8(screen.failure) : kUnreachable;
    for (const QString& text : visibleTexts(window)) {
        if (text.contains(failure)) {
            return true;
        }
    }
    return false;
}

// The faults this test looks for on the screen shown now, one line each.
QStringList faultsOnScreen(QWidget* window, bool phone)
{
    static const QRegularExpression transportWords(
        QStringLiteral("exception|connection|refused|timed? ?out|certificate|status code|host lookup"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression chinese(QStringLiteral("[\\x{4e00}-\\x{9fff}]"));
    QStringList faults;
    for (const QString& text : visibleTexts(window)) {
        if (text.contains(transportWords)) {
            faults << QStringLiteral("text: ") + text;
        }
    }
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(window)) {
            continue;
        }
        for (const QString& words : { button->toolTip(), button->accessibleName() }) {
            if (!words.isEmpty() && !words.contains(chinese)) {
                faults << QStringLiteral("button words: ") + words;
            }
        }
    }
    if (phone) {
        for (QScrollBar* bar : window->findChildren<QScrollBar*>()) {
            if (bar->orientation() == Qt::Horizontal && bar->isVisibleTo(window) && bar->maximum() > bar->minimum()) {
                QWidget* area = bar->parentWidget();
                while (area && !qobject_cast<QAbstractScrollArea*>(area)) {
                    area = area->parentWidget();
                }
                faults << QStringLiteral("scrolls sideways: ")
                        + (area ? QString::fromLatin1(area->metaObject()->className()) + QLatin1Char(' ')
                                    + area->objectName()
                                : QString());
            }
        }
    }
    return faults;
}

class EveryScreenTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        ServiceStub gone;
        const QString closed = gone.origin() + QStringLiteral("/api");
        gone.stop();
        const SessionSnapshot session = GetParam() ? signedInSession() : SessionSnapshot::local();
        // The real client stack, signed in as the session says, towards a port nobody answers.
        service = std::make_unique<ServiceSession>(closed, storage.path(QStringLiteral("preferences.ini")), session);
        std::vector<ProviderOverride> overrides = service->overrides();
        overrides.insert(overrides.end(), { storage.override(), fixedSession(session) });
        harness = std::make_unique<AppHarness>(std::move(overrides), QSize(400, 800));
        ASSERT_TRUE(waitUntil([this] { return harness->router().location() != QStringLiteral("/splash"); }));
    }
    void TearDown() override { harness.reset(); }

    TemporaryStorage storage;
    std::unique_ptr<ServiceSession> service;
    std::unique_ptr<AppHarness> harness;
};

TEST_P(EveryScreenTest, NoSidewaysScrollingNoTransportEnglishAndButtonWordsInChinese)
{
    const bool member = GetParam();
    QWidget* window = &harness->app();
    for (const Screen& screen : kScreens) {
        SCOPED_TRACE(screen.location);
        harness->resize(QSize(400, 800));
        harness->router().go(QString::fromUtf8(screen.location));
        harness->settle();
        if (member && screen.showsUnreachable) {
            EXPECT_TRUE(waitUntil([&] { return showsFailure(window, screen); }))
                << visibleTexts(window).join(" | ").toStdString();
        }
        const QStringList phoneFaults = faultsOnScreen(window, true);
        EXPECT_TRUE(phoneFaults.isEmpty()) << phoneFaults.join('\n').toStdString();
        harness->resize(QSize(1440, 900));
        if (member && screen.showsUnreachable) {
            EXPECT_TRUE(waitUntil([&] { return showsFailure(window, screen); }))
                << visibleTexts(window).join(" | ").toStdString();
        }
        const QStringList desktopFaults = faultsOnScreen(window, false);
        EXPECT_TRUE(desktopFaults.isEmpty()) << desktopFaults.join('\n').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Learners, EveryScreenTest, ::testing::Values(false, true),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Member" : "LocalLearner"; });

} // namespace
