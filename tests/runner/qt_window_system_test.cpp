/*
 * Opens Qt windows through Win32Window on a QtWindowSystem and inspects the QWidget behind the
 * window's handle. The focus test attaches a content widget with a text field, fixes a starting
 * focus, then sends the frame a deactivation and an activation and compares the focus widget after
 * both. The icon test asks whether the frame carries an icon of its own with real pixels behind
 * it.
 */
#include "program_icon.h"
#include "qt_window_system.h"
#include "win32_window.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace kestrine::runner {
namespace {

const Win32Window::Point kSystemOrigin { 10, 10 };
const Win32Window::Size kSystemSize { 640, 480 };

TEST(QtWindowSystem, ActivationLeavesTheFocusWhereTheApplicationPutIt)
{
    struct Case {
        const char* name;
        bool fieldFocused; // else nothing in the window has the focus
        bool fieldExpected; // else the content itself
    };
    const std::vector<Case> cases {
        { "a text field of the application keeps it", true, true },
        { "without a focused widget the content takes it", false, false },
    };
    for (const Case& c : cases) {
        QtWindowSystem windows;
        Win32Window window(windows);
        ASSERT_TRUE(window.openWindow(QStringLiteral("t"), kSystemOrigin, kSystemSize)) << c.name;
        auto* content = new QWidget;
        auto* field = new QLineEdit(content);
        window.attachContent(windows.adopt(content));
        QWidget* frame = windows.widget(window.handle());
        ASSERT_NE(frame, nullptr);
        window.showNormal();
        frame->activateWindow();
        // Activation arrives through the event loop, so it is awaited:
        // QApplication::focusWidget(), checked at the end, stays null while no window of the
        // application is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame)) << c.name;
        if (c.fieldFocused) {
            field->setFocus(Qt::MouseFocusReason);
        } else {
            content->clearFocus();
        }
        ASSERT_EQ(frame->focusWidget(), c.fieldFocused ? static_cast<QWidget*>(field) : nullptr) << c.name;

        // Another window (a file dialog, say) takes the activation and gives it back.
        QWidget* expected = c.fieldExpected ? static_cast<QWidget*>(field) : content;
        // sendEvent() delivers at once, so each check can follow directly. In the second case the
        // content must have the focus after the deactivation already, not only once the window is
        // active again.
        for (const QEvent::Type type : { QEvent::WindowDeactivate, QEvent::WindowActivate }) {
            QEvent event(type);
            QCoreApplication::sendEvent(frame, &event);
            EXPECT_EQ(frame->focusWidget(), expected) << c.name << " after " << int(type);
        }
        EXPECT_EQ(QApplication::focusWidget(), expected) << c.name;
    }
}

TEST(QtWindowSystem, WindowsCarryTheProgramsIcon)
{
    QtWindowSystem windows;
    Win32Window window(windows);
    ASSERT_TRUE(window.openWindow(QStringLiteral("t"), kSystemOrigin, kSystemSize));
    const QWidget* frame = windows.widget(window.handle());
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->testAttribute(Qt::WA_SetWindowIcon)) << "set on the window, not inherited";
    const QIcon icon = frame->windowIcon();
    EXPECT_FALSE(icon.isNull());
    // A missing image still makes a non-null QIcon; only its pixmaps tell.
    EXPECT_FALSE(icon.pixmap(32, 32).isNull());
    EXPECT_TRUE(icon.availableSizes().contains(QSize(512, 512)));
    // pixmap() may return less than the size asked for, so the exact size shows that the icon can
    // fill 16 by 16.
    EXPECT_EQ(programIcon().pixmap(16, 16).size(), QSize(16, 16));
}

} // namespace
} // namespace kestrine::runner
