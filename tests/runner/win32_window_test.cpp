/*
 * Drives Win32Window against a FakeWindowSystem, which records what the window asks for:
 * rectangles, title bar, focus, registered classes and the posted quit. A test sets the fake's
 * state, opens a window, sends it messages through the fake and reads the record. The class
 * registry and the live window count are shared by all windows of the process, so the window
 * objects must be gone before a count of zero can hold. Each fake is declared before the windows
 * that use it and so outlives them.
 */
#include "runner/fake_window_system.h"
#include "win32_window.h"
#include "window_class_registry.h"

#include <gtest/gtest.h>

namespace kestrine::runner {
namespace {

using test::FakeWindowSystem;

const Win32Window::Point kOrigin { 10, 10 };
const Win32Window::Size kSize { 1280, 720 };

TEST(Win32Window, ScalesTheLogicalRectangleToTheMonitorAndTruncates)
{
    struct Case {
        int dpi;
        WindowRect expected;
    };
    // The factor is dpi / 96 and fractions are dropped. At 175 the height is 720 * 175 / 96 =
    // 1312.5, which gives 1312 where rounding would give 1313; at 120 the origin 12.5 becomes 12.
    // The right and bottom edges are the scaled origin plus the scaled size.
    const std::vector<Case> cases {
        { 96, { 10, 10, 10 + 1280, 10 + 720 } },
        { 120, { 12, 12, 12 + 1600, 12 + 900 } },
        { 144, { 15, 15, 15 + 1920, 15 + 1080 } },
        { 175, { 18, 18, 18 + 2333, 18 + 1312 } },
    };
    for (const Case& c : cases) {
        FakeWindowSystem system;
        system.dpi = c.dpi;
        Win32Window window(system);
        ASSERT_TRUE(window.openWindow(QStringLiteral("vellumix_app"), kOrigin, kSize)) << c.dpi;
        const FakeWindowSystem::Window* created = system.window(window.handle());
        ASSERT_NE(created, nullptr);
        EXPECT_EQ(created->rect, c.expected) << c.dpi;
        EXPECT_EQ(created->title, QStringLiteral("vellumix_app"));
        EXPECT_FALSE(created->visible) << "opened hidden";
    }
}

TEST(Win32Window, TitleBarFollowsTheAppsUseLightThemeValue)
{
    struct Case {
        std::optional<quint32> value;
        std::optional<bool> dark;
    };
    // Only 0 means dark; 7 shows that any other number counts as light, not just 1. With no value
    // the title bar is left unset instead of being given a default.
    const std::vector<Case> cases { { 0u, true }, { 1u, false }, { 7u, false }, { std::nullopt, std::nullopt } };
    for (const Case& c : cases) {
        FakeWindowSystem system;
        system.lightTheme = c.value;
        Win32Window window(system);
        ASSERT_TRUE(window.openWindow(QStringLiteral("t"), kOrigin, kSize));
        // 999 is only a label in the failure text for the case without a value.
        EXPECT_EQ(system.window(window.handle())->darkTitleBar, c.dark) << c.value.value_or(999);
    }
}

TEST(Win32Window, FollowsAThemeChangeWhileOpen)
{
    FakeWindowSystem system;
    system.lightTheme = 1;
    Win32Window window(system);
    ASSERT_TRUE(window.openWindow(QStringLiteral("t"), kOrigin, kSize));
    // Changing the value alone tells the window nothing; the message below makes it read the value
    // again.
    system.lightTheme = 0;
    system.send(window.handle(), WindowMessage(MessageKind::colorizationChanged));
    EXPECT_EQ(system.window(window.handle())->darkTitleBar, true);
}

TEST(Win32Window, ContentFillsTheClientAreaAndTakesTheFocus)
{
    FakeWindowSystem system;
    Win32Window window(system);
    ASSERT_TRUE(window.openWindow(QStringLiteral("t"), kOrigin, kSize));
    // Starts with an odd rectangle, so that filling the client area shows as a change.
    const WindowHandle content = system.addChildWindow({ 3, 3, 5, 5 });
    window.attachContent(content);
    EXPECT_EQ(system.window(content)->parent, window.handle());
    // The child's rectangle is relative to the client area, so it begins at 0,0 although the
    // window itself lies at 10,10.
    EXPECT_EQ(system.window(content)->rect, (WindowRect { 0, 0, 1280, 720 }));
    ASSERT_EQ(system.focused.size(), 1u);

    // The fake's rectangle is changed directly, so the content can only follow through the size
    // message: 810 - 10 = 800 wide and 610 - 10 = 600 high. The focus count of 2 further down also
    // shows that resizing does not move the focus.
    system.window(window.handle())->rect = WindowRect { 10, 10, 810, 610 };
    system.send(window.handle(), WindowMessage(MessageKind::size));
    EXPECT_EQ(system.window(content)->rect, (WindowRect { 0, 0, 800, 600 }));

    WindowMessage deactivate(MessageKind::activate);
    deactivate.active = false;
    system.send(window.handle(), deactivate);
    EXPECT_EQ(system.focused.size(), 2u) << "focus goes to the content on deactivation too";
    EXPECT_EQ(system.focused.back(), content);
}

TEST(Win32Window, MovesToTheRectangleSuggestedAtANewDpi)
{
    FakeWindowSystem system;
    Win32Window window(system);
    ASSERT_TRUE(window.openWindow(QStringLiteral("t"), kOrigin, kSize));
    WindowMessage changed(MessageKind::dpiChanged);
    // The suggestion is 2560 by 1440, already twice the opening size, and must be used as it is.
    // The fake's own dpi is unchanged, so the new rectangle can only come from the message.
    changed.suggestedRect = WindowRect { 20, 30, 2580, 1470 };
    EXPECT_EQ(system.send(window.handle(), changed), 0);
    EXPECT_EQ(system.window(window.handle())->rect, changed.suggestedRect);
}

TEST(Win32Window, ClosingPostsQuitOnlyWhenAsked)
{
    for (const bool quit : { true, false }) {
        FakeWindowSystem system;
        Win32Window window(system);
        ASSERT_TRUE(window.openWindow(QStringLiteral("t"), kOrigin, kSize));
        window.quitWhenClosed(quit);
        // Kept because window.handle() is empty after the close, while the fake still has to be
        // asked about the old window.
        const WindowHandle handle = window.handle();
        system.send(handle, WindowMessage(MessageKind::close));
        EXPECT_FALSE(system.window(handle)) << "the default handling destroys the window";
        EXPECT_FALSE(window.handle());
        // The optional tells a quit posted with code 0 from no quit at all.
        EXPECT_EQ(system.postedQuit, quit ? std::optional<int>(0) : std::nullopt);
    }
}

TEST(Win32Window, TheClassIsRegisteredOnceAndGoesWithTheLastWindow)
{
    FakeWindowSystem system;
    {
        // The inner scope destroys both window objects before the final checks, while the fake is
        // still there to record the unregistering.
        Win32Window first(system);
        Win32Window second(system);
        ASSERT_TRUE(first.openWindow(QStringLiteral("a"), kOrigin, kSize));
        ASSERT_TRUE(second.openWindow(QStringLiteral("b"), kOrigin, kSize));
        EXPECT_EQ(system.registeredClasses, QStringList { WindowClassRegistry::className() });
        EXPECT_EQ(Win32Window::liveWindowCount(), 2);

        // Closed while its object lives: the class stays for the other window.
        system.send(first.handle(), WindowMessage(MessageKind::close));
        EXPECT_EQ(system.unregisterCount, 0);
        EXPECT_TRUE(WindowClassRegistry::instance().registered());
    }
    EXPECT_EQ(Win32Window::liveWindowCount(), 0);
    EXPECT_GE(system.unregisterCount, 1);
    EXPECT_FALSE(WindowClassRegistry::instance().registered());
    EXPECT_TRUE(system.windows.empty());
}

TEST(Win32Window, ReopeningReplacesTheEarlierWindow)
{
    FakeWindowSystem system;
    Win32Window window(system);
    ASSERT_TRUE(window.openWindow(QStringLiteral("a"), kOrigin, kSize));
    // The old handle is kept to show that the earlier window was destroyed, not merely hidden or
    // forgotten.
    const WindowHandle first = window.handle();
    ASSERT_TRUE(window.openWindow(QStringLiteral("b"), kOrigin, kSize));
    EXPECT_FALSE(system.window(first));
    EXPECT_NE(window.handle(), first);
    EXPECT_EQ(system.windows.size(), 1u);
}

TEST(Win32Window, UnhandledMessagesGoToTheDefaultProcedure)
{
    FakeWindowSystem system;
    Win32Window window(system);
    ASSERT_TRUE(window.openWindow(QStringLiteral("a"), kOrigin, kSize));
    // Drops what opening the window left in the record, so that only the two messages below are
    // compared, in their order.
    system.defaultHandled.clear();
    system.send(window.handle(), WindowMessage(MessageKind::other));
    system.send(window.handle(), WindowMessage(MessageKind::fontChange));
    EXPECT_EQ(system.defaultHandled, (std::vector<MessageKind> { MessageKind::other, MessageKind::fontChange }));
}

} // namespace
} // namespace kestrine::runner
