/*
 * Drives the application's root view through its router and checks which page ends up on top, what
 * arguments it carries and whether it survives navigation. Apart from one test that gives
 * FrameCallbacks a bare window, the tests build an AppHarness with a fixed session. They move with
 * go, push, pop or goBranch, usually let the harness settle, and then read the view's current
 * page. The last two tests register leave guards and removal keeps on pages of their own, to see
 * when the router consults them.
 */
#include "app/app_providers.h"
#include "app/app_router.h"
#include "app/frame_callbacks.h"
#include "app/pages/route_error_page.h"
#include "app/routing/navigation_shell.h"
#include "app/routing/page_stack_view.h"
#include "app/routing/router_view.h"
#include "app/vellumix_app.h"
#include "core/navigation/leave_guards.h"
#include "core/navigation/locations.h"
#include "features/auth/auth_providers.h"
#include "features/auth/presentation/pages/splash_page.h"

#include "support/app_harness.h"
#include "support/failure_text.h"
#include "support/test_environment.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kestrine;

namespace {

// Null when the view has no current page. Tests also compare the returned pointer to tell a kept
// page from a rebuilt one.
QWidget* currentChild(test::AppHarness& harness)
{
    const RoutePage* page = harness.app().routerView()->currentPage();
    return page ? page->child : nullptr;
}

// The name of the page on top: its route's name, or its path pattern.
QString currentPageName(test::AppHarness& harness)
{
    const RoutePage* page = harness.app().routerView()->currentPage();
    return page ? page->name : QString();
}

TEST(AppView, ShowsTheSplashWhileLoadingThenTheNotesTab)
{
    // A session without a value stands for one that is still loading.
    test::AppHarness harness({ test::fixedSession(std::nullopt) });
    EXPECT_EQ(harness.router().location(), "/splash");
    EXPECT_NE(qobject_cast<SplashPage*>(currentChild(harness)), nullptr);
    EXPECT_EQ(harness.app().routerView()->navigationShell(), nullptr);

    harness.router().go("/notes");
    EXPECT_EQ(harness.router().location(), "/splash"); // every location shows the splash meanwhile

    // Giving the session provider a value ends the loading. The router may follow on a later turn
    // of the event loop, so the test waits for the location instead of reading it at once.
    harness.container()
        .notifier(sessionControllerProvider)
        .setState(AsyncValue<SessionSnapshot>::data(SessionSnapshot::local()));
    ASSERT_TRUE(test::waitUntil([&] { return harness.router().location() == "/notes"; }));
    EXPECT_EQ(currentPageName(harness), "notes");
    EXPECT_NE(harness.app().routerView()->shellWidget(), nullptr);
    EXPECT_EQ(harness.app().windowTitle(), QString::fromUtf8("Kestrine 澄笺"));
}

TEST(AppView, PagesCarryTheirRouteAndArguments)
{
    test::AppHarness harness({ test::fixedSession(test::signedInSession()) });
    struct Case {
        QString location;
        QString name;
        QMap<QString, QString> arguments;
    };
    // A route without a name of its own reports its path pattern, as "/cards" does, while a named
    // one reports the name. Query values join the path parameters in one map and win over them: in
    // the second case `documentId` is "x", not "d1".
    const std::vector<Case> cases {
        { "/documents/d1/read?offset=abc&quote=q", "/documents/:documentId/read",
            { { "documentId", "d1" }, { "offset", "abc" }, { "quote", "q" } } },
        { "/documents/d1/read?documentId=x", "/documents/:documentId/read", { { "documentId", "x" } } },
        { "/community/note/8?tab=comments", "/community/note/:noteId", { { "noteId", "8" }, { "tab", "comments" } } },
        { "/cards", "/cards", {} }, { "/profile/member", "profile-member", {} },
        { "/register", "profile", {} }, // a signed-in member is sent to the profile
    };
    for (const Case& c : cases) {
        harness.router().go(c.location);
        harness.settle();
        const RoutePage* page = harness.app().routerView()->currentPage();
        ASSERT_NE(page, nullptr) << c.location.toStdString();
        EXPECT_EQ(page->name, c.name) << c.location.toStdString();
        // The whole map is compared, so an extra argument fails as surely as a missing one.
        EXPECT_EQ(page->arguments, c.arguments) << c.location.toStdString();
        EXPECT_NE(page->child, nullptr);
        // An error page is a child too, so the null check above would not notice it.
        EXPECT_EQ(qobject_cast<RouteErrorPage*>(page->child), nullptr) << c.location.toStdString();
    }
}

TEST(AppView, PagesThatCannotBeBuiltShowAnErrorPage)
{
    test::AppHarness harness({ test::fixedSession(test::signedInSession()) });
    // The two titles keep two failures apart: "Page Error" for a page that could not be built,
    // "Page Not Found" for a location that leads to no page.
    const std::vector<std::pair<QString, QString>> cases {
        { "/books/abc/read", "Page Error" },
        { "/community/note/x7", "Page Error" },
        { "/materials/3/view", "Page Error" },
        { "/forgot-password", "Page Not Found" },
    };
    for (const auto& [location, title] : cases) {
        harness.router().go(location);
        harness.settle();
        auto* error = qobject_cast<RouteErrorPage*>(currentChild(harness));
        ASSERT_NE(error, nullptr) << location.toStdString();
        EXPECT_EQ(error->title(), title) << location.toStdString();
    }
    // The loop ended on the "Page Not Found" case, so a failing page is opened again to look at
    // its message.
    harness.router().go("/books/abc/read");
    auto* error = qobject_cast<RouteErrorPage*>(currentChild(harness));
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(kestrine::test::isPlainFailureText(error->message())) << error->message().toStdString();

    // The way back leads to the start, which the session sends to the notes.
    auto* home = error->findChild<QPushButton*>("routeErrorHome");
    ASSERT_NE(home, nullptr);
    QTest::mouseClick(home, Qt::LeftButton);
    EXPECT_EQ(harness.router().location(), "/notes");
}

TEST(AppView, LocationsShowAsWrittenOnTheErrorPage)
{
    test::AppHarness harness({ test::fixedSession(test::signedInSession()) });
    // Gives an empty list when there is no page, which the caller's assertion then reports.
    const auto labelsOf = [&](const QString& location) {
        harness.router().go(location);
        harness.settle();
        QWidget* page = currentChild(harness);
        return page ? page->findChildren<QLabel*>() : QList<QLabel*>();
    };
    const struct {
        QString location;
        QString shown;
    } cases[] {
        { QStringLiteral("/nowhere/<b>bold</b>"), QStringLiteral("<b>bold</b>") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location.toStdString());
        const QList<QLabel*> labels = labelsOf(c.location);
        ASSERT_FALSE(labels.isEmpty());
        // One label holding the location is enough, but each label with text must be plain.
        bool shown = false;
        for (QLabel* label : labels) {
            if (label->text().isEmpty()) {
                continue; // a picture
            }
            // QLabel::text() returns the source string even when the label renders it as rich
            // text, so finding the tags in it proves nothing alone; the format check does.
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
            shown = shown || label->text().contains(c.shown);
        }
        EXPECT_TRUE(shown);
    }
}

TEST(AppView, BranchesKeepTheirPagesAndPagesFindTheirContext)
{
    test::AppHarness harness({ test::fixedSession(SessionSnapshot::local()) });
    // Kept for the whole test: finding this same pointer on top later shows that the page was
    // neither deleted nor built anew.
    QWidget* notes = currentChild(harness);
    ASSERT_NE(notes, nullptr);
    const PageContext context = PageContext::of(notes);
    EXPECT_TRUE(context.isValid());
    EXPECT_EQ(context.navigator, &harness.router());
    EXPECT_EQ(context.overlays, harness.app().overlays());
    EXPECT_EQ(AppRouter::branchOf(notes), 0);

    harness.router().go("/profile/settings");
    harness.settle();
    EXPECT_EQ(currentPageName(harness), "profile-settings");
    // Chooses the branch by its index, without naming a location, so the branch has to bring back
    // its own page.
    harness.router().goBranch(0);
    harness.settle();
    EXPECT_EQ(currentChild(harness), notes); // the same page, state kept

    // Full-screen pages cover the shell and leave it as it was.
    auto reader = harness.router().push("/documents/d2/read");
    harness.settle();
    EXPECT_EQ(currentPageName(harness), "/documents/:documentId/read");
    // A full-screen page lies outside the shell, so it belongs to no branch.
    EXPECT_FALSE(AppRouter::branchOf(currentChild(harness)).has_value());
    harness.router().pop();
    harness.settle();
    EXPECT_EQ(currentChild(harness), notes);
    // The pushed page's result arrives when it is popped, so it is awaited only after the pop; a
    // plain pop gives no value.
    EXPECT_FALSE(test::await(std::move(reader)).has_value());

    ASSERT_TRUE(rootNavigatorKey.currentContext().has_value());
    EXPECT_EQ(rootNavigatorKey.currentContext()->navigator, &harness.router());
    EXPECT_EQ(rootNavigatorKey.debugLabel(), "rootNavigator");
}

TEST(AppView, TheRootNavigatorKeyHasNoContextWithoutTheView)
{
    {
        // The inner scope destroys the harness, and the view with it, before the key is asked
        // again.
        test::AppHarness harness({ test::fixedSession(SessionSnapshot::local()) });
        EXPECT_TRUE(rootNavigatorKey.currentContext().has_value());
    }
    EXPECT_FALSE(rootNavigatorKey.currentContext().has_value());
}

TEST(AppView, RunsFrameCallbacksAfterTheNextPaint)
{
    test::AppHarness harness({ test::fixedSession(SessionSnapshot::local()) });
    int runs = 0;
    harness.app().afterNextFrame([&runs] { ++runs; });
    // Adding a callback must not run it on the spot.
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(test::waitUntil([&] { return runs == 1; }));
}

// Work that waits for the first page starts on the turn after that frame's own callbacks (the
// start-up line "first page painted" among them), which it would otherwise hold up.
TEST(AppView, StartsFirstPageWorkAfterTheFramesOwnCallbacks)
{
    test::AppHarness harness({ test::fixedSession(SessionSnapshot::local()) });
    ASSERT_TRUE(test::waitUntil([&] { return harness.router().location() == "/notes"; }));
    std::vector<std::string> order;
    // Registered in the reverse of the expected order, so a plain first-in, first-out queue would
    // fail the test.
    harness.app().afterFirstPage([&order] { order.push_back("first page"); });
    harness.app().afterNextFrame([&order] { order.push_back("frame"); });
    ASSERT_TRUE(test::waitUntil([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<std::string> { "frame", "first page" }));
}

TEST(AppView, RunsFrameCallbacksWhenOpaquePagesCoverTheView)
{
    // Qt skips the paint of a widget that opaque children cover whole; the frame still happens.
    QWidget window;
    auto* view = new QWidget(&window);
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* page = new QWidget(view);
    // Together with the zero margins, these two settings let the page cover the view completely
    // and count as opaque.
    page->setAutoFillBackground(true);
    page->setAttribute(Qt::WA_OpaquePaintEvent);
    layout->addWidget(page);
    auto* outer = new QVBoxLayout(&window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(view);
    // Declared after the window, so it is destroyed before the view it watches.
    FrameCallbacks callbacks(view);
    window.resize(400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    int runs = 0;
    callbacks.add([&runs] { ++runs; });
    EXPECT_TRUE(test::waitUntil([&] { return runs == 1; }));
}

} // namespace

namespace {

// A page pushed without a location, guarded while `allow` is false; counts how often it is asked.
struct GuardedPage {
    // Turns null by itself once the page is deleted.
    QPointer<QWidget> widget;
    int asked = 0;
    bool allow = false;
};

} // namespace

TEST(AppView, LeaveGuardsAskOnlyTheShownPageAndKeepItWhileItRefuses)
{
    test::AppHarness harness({ test::fixedSession(SessionSnapshot::local()) });
    harness.settle();
    harness.router().go("/notes");
    harness.settle();
    // Shared because the page builder and the guard hold copies of their own, which may live on in
    // the router.
    auto guarded = std::make_shared<GuardedPage>();
    auto first = harness.router().pushView([guarded](const PageContext& context) -> QWidget* {
        auto* page = new QWidget();
        guarded->widget = page;
        LeaveGuards::of(*context.navigator)
            .add(
                page,
                [guarded] {
                    // Counted before answering, so refused attempts count as well.
                    ++guarded->asked;
                    return guarded->allow;
                },
                []() -> QCoro::Task<bool> { co_return true; });
        return page;
    });
    harness.settle();
    auto second = harness.router().pushView([](const PageContext&) -> QWidget* { return new QLabel("top"); });
    harness.settle();
    ASSERT_FALSE(guarded->widget->isVisible());
    // The page on top goes without asking the covered one.
    EXPECT_TRUE(maybePop(harness.router()));
    harness.settle();
    // The count is still zero although the page below would have refused.
    EXPECT_EQ(guarded->asked, 0);
    ASSERT_TRUE(guarded->widget->isVisible());
    // Shown, it is asked by every way of leaving and stays while it refuses.
    EXPECT_FALSE(maybePop(harness.router()));
    // A new QCloseEvent starts out accepted, so finding it not accepted shows that the refusal
    // reached the window.
    QCloseEvent close;
    QCoreApplication::sendEvent(harness.app().window(), &close);
    EXPECT_FALSE(close.isAccepted());
    QTest::mouseClick(guarded->widget, Qt::BackButton);
    // One question for each attempt: the pop, the window's close and the mouse's back button.
    // Asking twice for one attempt would fail here.
    EXPECT_EQ(guarded->asked, 3);
    harness.settle();
    EXPECT_TRUE(guarded->widget);
    guarded->allow = true;
    EXPECT_TRUE(maybePop(harness.router()));
    harness.settle();
    EXPECT_EQ(harness.router().location(), "/notes");
}

// A page that holds work (its removal keep registered) leaves by each way the router has: the ways
// the learner or the page asks for (a pop, the page's own replace) keep nothing, every route that
// removes it without asking (another page's `go`, a push that brings the shell back above it, a
// branch chosen from elsewhere) keeps its work first, once.
TEST(AppView, ARouteThatRemovesAPageWithoutAskingItKeepsItsWorkFirst)
{
    // `kept` is how many times the page's removal keep must run for that way of leaving.
    const struct {
        const char* name;
        std::function<void(AppRouter&)> leave;
        int kept;
    } cases[] = {
        { "pop", [](AppRouter& router) { router.pop(); }, 0 },
        { "its own replace", [](AppRouter& router) { router.replace("/notes"); }, 0 },
        { "go", [](AppRouter& router) { router.go("/notes"); }, 1 },
        { "a push into a branch", [](AppRouter& router) { router.push(locations::profile()); }, 1 },
        { "a branch chosen", [](AppRouter& router) { router.goBranch(0); }, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each way removes the page, so each case starts with a new harness.
        test::AppHarness harness({ test::fixedSession(SessionSnapshot::local()) });
        harness.settle();
        harness.router().go("/notes");
        harness.settle();
        auto kept = std::make_shared<int>(0);
        // The builder fills this in later, and the test reads through it whether the page is still
        // alive.
        auto held = std::make_shared<QPointer<QWidget>>();
        // A full-screen page holding work.
        harness.router().pushView([kept, held](const PageContext& context) -> QWidget* {
            auto* page = new QLabel("holding");
            *held = page;
            LeaveGuards::of(*context.navigator).addRemovalKeep(page, page, [kept] { ++*kept; });
            return page;
        });
        harness.settle();
        ASSERT_TRUE(*held && (*held)->isVisible());
        c.leave(harness.router());
        harness.settle();
        // The pointer clears only on deletion, so a page that was merely hidden fails here.
        EXPECT_TRUE(held->isNull()) << "the page stays";
        // An exact count, so work kept twice fails like work lost.
        EXPECT_EQ(*kept, c.kept);
    }
}
