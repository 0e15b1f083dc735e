/*
 * Drives the overlay host with synthetic clicks and keys and checks what its dialogs, bottom
 * sheets and snack bars give back. A test opens an overlay, acts on it, then awaits the task that
 * opening returned; the dialog has to be closed by then, as that is what resolves the task.
 * Dialogs and sheets form a stack whose top is closed first, while snack bars form a queue timed
 * by a fake clock that moves when a test advances it. The fixture supplies one window holding a
 * plain page and the host, so focus and mouse input can be checked on both sides.
 */
#include "core/async/clock.h"
#include "shared/widgets/alert_dialog.h"
#include "shared/widgets/modal_layer.h"
#include "shared/widgets/overlay_host.h"

#include "support/app_harness.h"
#include "support/fake_clock.h"
#include "support/test_environment.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kestrine;

namespace {

// `page` and `host` are plain pointers to widgets living inside `window`; once the window is reset
// they must not be used. The clock is declared first and is therefore destroyed after the window.
class OverlayHostTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QWidget* page = new QWidget(window.get());
    OverlayHost* host = nullptr;

    // The window gets its size before the page copies its rectangle, and is shown last, because
    // focus and mouse input need a visible window.
    void SetUp() override
    {
        window->resize(800, 600);
        page->setGeometry(window->rect());
        host = new OverlayHost(clock, window.get());
        window->show();
    }

    // A dialog body with one button that closes it with `value`.
    static QWidget* closingWith(int value)
    {
        auto* content = new QWidget();
        auto* layout = new QVBoxLayout(content);
        auto* button = new QPushButton(QStringLiteral("OK"), content);
        // The tests look the button up by this name.
        button->setObjectName(QStringLiteral("ok"));
        layout->addWidget(button);
        // The content is the connection's context object, so the connection ends with it. Closing
        // goes through the content widget, which spares the body a pointer to the host.
        QObject::connect(
            button, &QPushButton::clicked, content, [content, value]() { OverlayHost::close(content, value); });
        return content;
    }

    // The point lies near the layer's corner, away from the dialog's surface. The lookup takes the
    // first modal layer it finds, so a modal must be open, and the call is meant for tests with a
    // single one.
    void clickBarrier() { QTest::mouseClick(host->findChild<ModalLayer*>(), Qt::LeftButton, {}, QPoint(5, 5)); }
};

// Follows the 7 from the button's click through the close call to the awaited task, and checks
// that the host hides again once its last modal is gone.
TEST_F(OverlayHostTest, ADialogResolvesWithItsResult)
{
    auto dialog = host->showDialogFor<int>(closingWith(7));
    EXPECT_EQ(host->modalCount(), 1);
    EXPECT_TRUE(host->isVisible());
    QWidget* content = host->topModalContent();
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->window(), window.get()); // inside the main window, not a window of its own
    QTest::mouseClick(content->findChild<QPushButton*>("ok"), Qt::LeftButton);
    EXPECT_EQ(test::await(std::move(dialog)), 7);
    EXPECT_EQ(host->modalCount(), 0);
    EXPECT_FALSE(host->isVisible());
}

TEST_F(OverlayHostTest, KeyboardFocusStaysOnTheOpenDialog)
{
    auto* field = new QLineEdit(page);
    field->show();
    // The focus widget is that of the active window, so the window has to be activated before
    // focus can be followed.
    window->activateWindow();
    field->setFocus();
    auto dialog = host->showDialogFor<int>(closingWith(1));
    QWidget* content = host->topModalContent();
    // True when the focused widget sits inside a modal layer; no focus at all counts as false.
    const auto onDialog = [&] {
        QWidget* focused = QApplication::focusWidget();
        return focused && ModalLayer::containing(focused) != nullptr;
    };
    // Focus moves through the event loop, so it is waited for rather than read at once.
    ASSERT_TRUE(test::waitUntil(onDialog));
    // The body has one button, so repeated Tab presses would soon carry focus to the page's field
    // if the layer let it out.
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_TRUE(test::waitUntil(onDialog)) << i;
    }
    // A focus change from code lands back on the dialog too, so typing never reaches the page.
    field->setFocus();
    ASSERT_TRUE(test::waitUntil(onDialog));
    // The key goes to whatever holds focus now; the field staying empty shows it was not the page.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("x"));
    EXPECT_TRUE(field->text().isEmpty());

    QTest::mouseClick(content->findChild<QPushButton*>("ok"), Qt::LeftButton);
    EXPECT_EQ(test::await(std::move(dialog)), 1);
    // With the dialog gone, the page takes focus again.
    field->setFocus();
    EXPECT_TRUE(test::waitUntil([&] { return field->hasFocus(); }));
}

TEST_F(OverlayHostTest, ATapOutsideClosesOnlyDismissibleDialogs)
{
    // `showDialog` gives an optional value: a tap outside or Escape resolves it with none, unlike
    // a button's result.
    auto dismissible = host->showDialog(closingWith(1));
    clickBarrier();
    EXPECT_FALSE(test::await(std::move(dismissible)).has_value());

    // With `barrierDismissible` off, both the tap and Escape are ignored, and the count of 1 below
    // confirms it.
    auto modal = host->showDialogFor<int>(closingWith(2), DialogOptions { .barrierDismissible = false });
    clickBarrier();
    QTest::keyClick(host->findChild<ModalLayer*>(), Qt::Key_Escape);
    EXPECT_EQ(host->modalCount(), 1);
    // Closing from code works whatever the option says, and the value passed here is the result:
    // 5, not the button's 2.
    EXPECT_TRUE(host->closeTop(std::any(5)));
    EXPECT_EQ(test::await(std::move(modal)), 5);

    auto escaped = host->showDialog(closingWith(3));
    QTest::keyClick(host->findChild<ModalLayer*>(), Qt::Key_Escape);
    EXPECT_FALSE(test::await(std::move(escaped)).has_value());
}

// The sheet opens first and the dialog lies over it, so the dialog is closed first and each task
// still gets its own value, 9 and then 4.
TEST_F(OverlayHostTest, DialogsStackAndSheetsRiseFromTheBottom)
{
    auto sheet = host->showBottomSheetFor<int>(closingWith(4));
    auto dialog = host->showDialogFor<int>(closingWith(9));
    EXPECT_EQ(host->modalCount(), 2);
    auto layers = host->findChildren<ModalLayer*>();
    ASSERT_EQ(layers.size(), 2);
    // Picked by kind, so the test does not depend on the order in which the layers are found.
    ModalLayer* sheetLayer = layers[0]->kind() == ModalLayer::Kind::BottomSheet ? layers[0] : layers[1];
    EXPECT_EQ(sheetLayer->surface()->geometry().bottom(), host->rect().bottom());

    QTest::mouseClick(host->topModalContent()->findChild<QPushButton*>("ok"), Qt::LeftButton);
    EXPECT_EQ(test::await(std::move(dialog)), 9);
    // The top content is asked for again: with the dialog gone it is now the sheet's.
    QTest::mouseClick(host->topModalContent()->findChild<QPushButton*>("ok"), Qt::LeftButton);
    EXPECT_EQ(test::await(std::move(sheet)), 4);
}

TEST_F(OverlayHostTest, AlertDialogsCloseWithThePressedAction)
{
    auto alert = showAlertDialog(*host, QStringLiteral("登录已过期"), QStringLiteral("登录状态已失效，是否前往登录？"),
        { { QStringLiteral("进入本地模式"), ButtonVariant::Text, std::any(0) },
            { QStringLiteral("登录"), ButtonVariant::Filled, std::any(1) } },
        DialogOptions { .barrierDismissible = false });
    // The alert is the modal's content itself, and its buttons are numbered from 0 in the order of
    // the actions, so `button(1)` is the second.
    auto* dialog = qobject_cast<AlertDialog*>(host->topModalContent());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->button(1)->text(), QString::fromUtf8("登录"));
    QTest::mouseClick(dialog->button(1), Qt::LeftButton);
    const auto result = test::await(std::move(alert));
    // The result is an optional `std::any`; it must hold a value before it is read, and the cast
    // must name the stored type, here int.
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(std::any_cast<int>(*result), 1);
}

// Two bars shown in a row: the second waits until the first has had its time.
TEST_F(OverlayHostTest, SnackBarsQueueAndLeaveAfterTheirDuration)
{
    host->showSnackBar(QStringLiteral("保存失败，请重试"));
    host->showSnackBar(QStringLiteral("second"), SnackBarOptions { .duration = std::chrono::milliseconds(1000) });
    EXPECT_EQ(host->currentSnackBarText(), QString::fromUtf8("保存失败，请重试"));
    // Only the snack bar takes input; the page below stays usable.
    EXPECT_FALSE(host->mask().isEmpty());
    // A widget's mask limits where it takes the mouse, so a point outside the bar falls through to
    // the page.
    EXPECT_FALSE(host->mask().contains(QPoint(5, 5)));

    // No duration was given, so the default applies: the first bar is still there at 3999 ms and
    // gone at 4000. The second bar's 1000 ms count from that moment, not from when it was queued.
    clock->advance(std::chrono::milliseconds(3999));
    EXPECT_EQ(host->currentSnackBarText(), QString::fromUtf8("保存失败，请重试"));
    clock->advance(std::chrono::milliseconds(1));
    EXPECT_EQ(host->currentSnackBarText(), "second");
    clock->advance(std::chrono::milliseconds(1000));
    EXPECT_EQ(host->currentSnackBar(), nullptr);
    EXPECT_FALSE(host->isVisible());

    int pressed = 0;
    host->showSnackBar(QStringLiteral("with action"),
        SnackBarOptions { .action = SnackBarAction { QStringLiteral("撤销"), [&pressed] { ++pressed; } } });
    auto* action = host->currentSnackBar()->findChild<QPushButton*>();
    ASSERT_NE(action, nullptr);
    // Pressing the action runs its callback once and removes the bar without the clock moving.
    QTest::mouseClick(action, Qt::LeftButton);
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(host->currentSnackBar(), nullptr);
}

// What happens to a newly shown bar depends on the current one: an untimed bar gives way at once,
// a timed bar is first shown to its end.
TEST_F(OverlayHostTest, ASnackBarWithoutDurationStaysUntilDismissedOrReplaced)
{
    host->showSnackBar(QStringLiteral("已保存: a.pdf"),
        SnackBarOptions { .duration = std::nullopt, .action = SnackBarAction { QStringLiteral("查看"), nullptr } });
    // Far beyond a usual duration, so a long fallback timer would show up too.
    clock->advance(std::chrono::hours(24 * 400));
    EXPECT_EQ(host->currentSnackBarText(), QString::fromUtf8("已保存: a.pdf"));

    // The next bar takes its place at once and keeps its own duration.
    host->showSnackBar(QStringLiteral("next"), SnackBarOptions { .duration = std::chrono::milliseconds(1000) });
    EXPECT_EQ(host->currentSnackBarText(), "next");
    clock->advance(std::chrono::milliseconds(1000));
    EXPECT_EQ(host->currentSnackBar(), nullptr);

    // A timed bar is not cut short by a later one; an untimed one waits for it like any other.
    host->showSnackBar(QStringLiteral("timed"), SnackBarOptions { .duration = std::chrono::milliseconds(1000) });
    host->showSnackBar(QStringLiteral("until dismissed"),
        SnackBarOptions { .duration = std::nullopt, .action = SnackBarAction { QStringLiteral("查看"), nullptr } });
    EXPECT_EQ(host->currentSnackBarText(), "timed");
    clock->advance(std::chrono::milliseconds(1000));
    EXPECT_EQ(host->currentSnackBarText(), "until dismissed");
    auto* action = host->currentSnackBar()->findChild<QPushButton*>();
    ASSERT_NE(action, nullptr);
    // The action has no callback, yet pressing it still dismisses the bar.
    QTest::mouseClick(action, Qt::LeftButton);
    EXPECT_EQ(host->currentSnackBar(), nullptr);
}

TEST_F(OverlayHostTest, ClosingTheWindowResolvesOpenDialogsWithNone)
{
    auto dialog = host->showDialog(closingWith(1));
    // Destroys the host with the dialog still open. The task must resolve with none, or whoever
    // awaits it would wait for good. `page` and `host` dangle from here on.
    window.reset();
    EXPECT_FALSE(test::await(std::move(dialog)).has_value());
}

TEST_F(OverlayHostTest, FindsTheHostFromAnyWidgetBelowIt)
{
    // This widget stands below the page, not below the host, so the lookup has to work from the
    // page's side as well as from inside a dialog.
    auto* deep = new QWidget(page);
    EXPECT_EQ(OverlayHost::of(deep), host);
    auto dialog = host->showDialog(closingWith(1));
    EXPECT_EQ(OverlayHost::of(host->topModalContent()), host);
    // Closed without a value, then awaited, so that the task is finished before the fixture goes.
    host->closeTop();
    test::await(std::move(dialog));
}

} // namespace
