/*
 * Runs edit dialogs, delete confirmations, alerts and snack bars on an OverlayHost in a shown
 * window, and checks both what the learner sees and what the caller is told. A test opens a
 * dialog, keeps the returned task, presses buttons through QTest, and only then awaits the task
 * for its answer. Saves go through ManualSave, whose coroutine sleeps on a FakeClock until the
 * test calls finish(), so the saving state can be inspected for as long as needed. The clock is
 * shared by the fixture, the host and the save, and it has to exist before the other two.
 */
#include "core/async/clock.h"
#include "core/errors/app_failure.h"
#include "shared/widgets/alert_dialog.h"
#include "shared/widgets/confirm_delete.h"
#include "shared/widgets/edit_dialog.h"
#include "shared/widgets/modal_layer.h"
#include "shared/widgets/overlay_host.h"

#include "support/app_harness.h"
#include "support/fake_clock.h"
#include "support/test_environment.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace kestrine;

namespace {

// A save action the test finishes by hand: succeed, or fail with the given error.
struct ManualSave {
    std::shared_ptr<FakeClock> clock;
    // Counts saves started, not saves finished, so a second press that got through would show at
    // once as 2.
    int calls = 0;
    // Null means the save succeeds. Each finish() overwrites it, so an earlier error does not leak
    // into the next result.
    std::exception_ptr failure;
    bool released = false;

    // The lambda keeps a bare pointer to this object, so the ManualSave must stay where it is and
    // outlive each save it starts.
    EditDialog::SaveAction action()
    {
        return [this]() -> QCoro::Task<> { return run(this); };
    }
    // Takes the object as a parameter because parameters are kept in the coroutine frame, whereas
    // the captures of a coroutine lambda would die with the lambda.
    static QCoro::Task<> run(ManualSave* self)
    {
        ++self->calls;
        // Rearms the wait for each save. A finish() that comes before the save starts is therefore
        // lost.
        self->released = false;
        std::shared_ptr<FakeClock> clock = self->clock;
        // Advancing the clock by 10 ms only wakes the loop for another look; without finish() it
        // goes back to sleep.
        while (!self->released) {
            QCoro::Task<> wait = clock->sleep(std::chrono::milliseconds(10));
            co_await std::move(wait);
        }
        if (self->failure) {
            std::rethrow_exception(self->failure);
        }
    }
    void finish(std::exception_ptr error = nullptr)
    {
        // The result and the flag are set before the clock moves, so run() finds both when it
        // wakes. The other way round it could see released still false and start another sleep
        // that nothing ends.
        failure = std::move(error);
        released = true;
        clock->advance(std::chrono::milliseconds(10));
    }
};

class EditDialogTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    OverlayHost* host = new OverlayHost(clock, window.get());
    ManualSave save { clock, 0, nullptr, false };
    // A QPointer turns null when its object is deleted, which is how the tests see disposal. There
    // is one controller per test, not per dialog, so do not rely on it after the first dialog
    // closes.
    QPointer<QObject> controller = new QObject();
    // Set by the builder in makeDialog(), so it follows the newest dialog's field.
    QPointer<QLineEdit> field;

    void SetUp() override
    {
        window->resize(900, 700);
        window->show();
    }

    EditDialog* makeDialog()
    {
        auto builder = [this](EditDialog&) -> QWidget* {
            field = new QLineEdit();
            field->setText(QStringLiteral("草稿"));
            return field;
        };
        return new EditDialog(QStringLiteral("重命名"), builder, save.action(), { controller.data() });
    }
};

TEST_F(EditDialogTest, AFailedSaveShowsItsMessageAndKeepsTheDraft)
{
    struct Case {
        const char* name;
        std::exception_ptr error;
        QString shown;
    };
    // Only an ArgumentError shows its own text. The others get the general sentence: "disk full"
    // must not reach the label.
    const std::vector<Case> cases {
        { "argument error", std::make_exception_ptr(ArgumentError(QStringLiteral("章节标题不能为空"))),
            QStringLiteral("章节标题不能为空") },
        { "state error", std::make_exception_ptr(StateError(QStringLiteral("请重新登录"))),
            EditDialog::kSaveFailedMessage },
        { "other error", std::make_exception_ptr(std::runtime_error("disk full")), EditDialog::kSaveFailedMessage },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditDialog* dialog = makeDialog();
        auto shown = EditDialog::open(*host, dialog);
        field->setText(QStringLiteral("改过的草稿"));

        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        // The save is now suspended in its sleep, so these checks see the dialog halfway through
        // saving.
        EXPECT_TRUE(dialog->isSaving());
        EXPECT_FALSE(dialog->saveButton()->isEnabled());
        EXPECT_FALSE(dialog->cancelButton()->isEnabled());
        EXPECT_EQ(dialog->saveButton()->text(), EditDialog::kSavingLabel);

        save.finish(c.error);
        ASSERT_TRUE(test::waitUntil([&] { return !dialog->isSaving(); }));
        EXPECT_EQ(dialog->error(), c.shown);
        EXPECT_EQ(dialog->errorLabel()->text(), c.shown);
        EXPECT_FALSE(dialog->errorLabel()->isHidden());
        EXPECT_TRUE(dialog->saveButton()->isEnabled());
        EXPECT_TRUE(dialog->cancelButton()->isEnabled());
        EXPECT_EQ(dialog->saveButton()->text(), EditDialog::kSaveLabel);
        EXPECT_EQ(field->text(), QStringLiteral("改过的草稿"));
        EXPECT_EQ(host->modalCount(), 1);

        // Cancelling answers with no value, which a caller can tell apart from the true of a
        // finished save.
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        EXPECT_FALSE(test::await(std::move(shown)).has_value());
    }
}

TEST_F(EditDialogTest, ASuccessfulSaveClosesWithTrueAndDisposesTheControllers)
{
    EditDialog* dialog = makeDialog();
    auto shown = EditDialog::open(*host, dialog);
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    // A second press while saving does nothing: the button is disabled and the save runs once.
    dialog->saveButton()->click();
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    EXPECT_EQ(save.calls, 1);

    save.finish();
    EXPECT_EQ(test::await(std::move(shown)), std::optional<bool>(true));
    // Disposal is waited for separately, since the answer may arrive before the controllers are
    // deleted.
    ASSERT_TRUE(test::waitUntil([&] { return controller.isNull(); }));
    EXPECT_EQ(host->modalCount(), 0);
}

TEST_F(EditDialogTest, AFailureClearsOnTheNextSaveAndASaveEndingAfterCloseChangesNothing)
{
    EditDialog* dialog = makeDialog();
    auto shown = EditDialog::open(*host, dialog);
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    save.finish(std::make_exception_ptr(ArgumentError(QStringLiteral("名称不能为空"))));
    ASSERT_TRUE(test::waitUntil([&] { return dialog->error().has_value(); }));

    // The second save hangs again because run() resets released, so the old message must go when
    // the save starts, not when it ends.
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog->error().has_value());
    EXPECT_TRUE(dialog->errorLabel()->isHidden());

    // The host closes the dialog (a tap outside) while the save runs; the save ends later.
    QPointer<EditDialog> watched(dialog);
    host->closeTop();
    EXPECT_FALSE(test::await(std::move(shown)).has_value());
    // The dialog must be gone before finish(), or the late ending would not be tested against a
    // deleted dialog.
    ASSERT_TRUE(test::waitUntil([&] { return watched.isNull(); }));
    save.finish();
    // The condition is never true: this just runs the event loop for 50 ms so that a late
    // continuation has time to show an effect.
    test::waitUntil([] { return false; }, 50);
    EXPECT_EQ(host->modalCount(), 0);
    EXPECT_TRUE(controller.isNull());
}

TEST_F(EditDialogTest, DeleteConfirmationAnswersTrueOnlyForDelete)
{
    struct Case {
        const char* name;
        std::function<void(OverlayHost*)> close;
        bool expected;
    };
    // Makes a closer for one button: 0 is cancel and 1 is delete, as the label checks below
    // confirm. A failed ASSERT leaves only the inner lambda, not the test.
    auto pressButton = [](int index) {
        return [index](OverlayHost* h) {
            auto* dialog = qobject_cast<AlertDialog*>(h->topModalContent());
            ASSERT_NE(dialog, nullptr);
            QTest::mouseClick(dialog->button(index), Qt::LeftButton);
        };
    };
    const std::vector<Case> cases {
        { "delete", pressButton(1), true },
        { "cancel", pressButton(0), false },
        { "tap outside",
            [](OverlayHost* h) {
                // The point lies in the corner of the layer, 3 pixels from its top and left edges,
                // away from the dialog.
                QTest::mouseClick(ModalLayer::containing(h->topModalContent()), Qt::LeftButton, {}, QPoint(3, 3));
            },
            false },
        { "escape",
            [](OverlayHost* h) { QTest::keyClick(ModalLayer::containing(h->topModalContent()), Qt::Key_Escape); },
            false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto asked = confirmDelete(*host, QStringLiteral("删除这个笔记本？"));
        auto* dialog = qobject_cast<AlertDialog*>(host->topModalContent());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->findChild<QLabel*>("alertTitle")->text(), QStringLiteral("确认删除"));
        EXPECT_EQ(dialog->findChild<QLabel*>("alertMessage")->text(), QStringLiteral("删除这个笔记本？"));
        EXPECT_EQ(dialog->button(0)->text(), QStringLiteral("取消"));
        EXPECT_EQ(dialog->button(1)->text(), QStringLiteral("删除"));
        c.close(host);
        EXPECT_EQ(test::await(std::move(asked)), c.expected);
        // Lets the old dialog leave first, so that topModalContent() in the next case finds the
        // new one.
        test::waitUntil([&] { return host->modalCount() == 0; });
    }
    // Without an overlay host there is nobody to ask.
    QWidget loose;
    // The answer must still arrive, and must be false, so that a caller never deletes unasked.
    EXPECT_FALSE(test::await(confirmDelete(&loose, QStringLiteral("x"))));
}

TEST_F(EditDialogTest, TextFromOutsideShowsAsWrittenInEveryDialogAndSnackBar)
{
    // Titles and names come from the learner or the service; markup in them is text, not format.
    const QString markup = QStringLiteral("<b>粗体</b> <a href=\"x\">link</a> &amp;");
    // Qt's default label format guesses from the text and would render these tags, so each label
    // must be set to plain text. At least one must also contain the markup, or a dialog that
    // dropped the text would pass.
    const auto expectPlain = [&](QWidget* content, const char* which) {
        SCOPED_TRACE(which);
        ASSERT_NE(content, nullptr);
        const QList<QLabel*> labels = content->findChildren<QLabel*>();
        ASSERT_FALSE(labels.isEmpty());
        bool shown = false;
        for (QLabel* label : labels) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
            shown = shown || label->text().contains(markup);
        }
        EXPECT_TRUE(shown);
    };

    auto alert = showAlertDialog(
        *host, markup, markup, { AlertAction { QStringLiteral("好"), ButtonVariant::Text, std::any(1) } });
    expectPlain(host->topModalContent(), "alert");
    QTest::mouseClick(qobject_cast<AlertDialog*>(host->topModalContent())->button(0), Qt::LeftButton);
    test::await(std::move(alert));
    ASSERT_TRUE(test::waitUntil([&] { return host->modalCount() == 0; }));

    auto asked = confirmDelete(*host, markup);
    expectPlain(host->topModalContent(), "confirm delete");
    QTest::mouseClick(qobject_cast<AlertDialog*>(host->topModalContent())->button(0), Qt::LeftButton);
    EXPECT_FALSE(test::await(std::move(asked)));
    ASSERT_TRUE(test::waitUntil([&] { return host->modalCount() == 0; }));

    auto* edit = new EditDialog(markup, {}, save.action());
    auto opened = EditDialog::open(*host, edit);
    expectPlain(edit, "edit dialog");
    // No save has failed here, but this label later shows the text of an ArgumentError, so its
    // format matters too.
    EXPECT_EQ(edit->errorLabel()->textFormat(), Qt::PlainText);
    QTest::mouseClick(edit->cancelButton(), Qt::LeftButton);
    test::await(std::move(opened));

    host->showSnackBar(markup);
    expectPlain(host->currentSnackBar(), "snack bar");
}

} // namespace

TEST_F(EditDialogTest, TheFormScrollsOnTheDialogsOwnBackground)
{
    // The page behind is a colour no dialog uses, so a scrolling form that paints the page's
    // background shows up against the dialog's surface.
    QPalette page = window->palette();
    page.setColor(QPalette::Window, Qt::red);
    window->setPalette(page);
    EditDialog* dialog = makeDialog();
    auto shown = EditDialog::open(*host, dialog);
    ASSERT_TRUE(test::waitUntil([&] { return dialog->isVisible() && field->isVisible(); }));
    const QImage picture = window->grab().toImage();
    // Below the field, inside the scrolling form, and in the dialog's left margin at that height.
    const QPoint underField = field->mapTo(window.get(), QPoint(field->width() / 2, field->height() + 30));
    // Makes sure the sample point is above the button row; lower down it would no longer test the
    // form.
    ASSERT_LT(underField.y(), dialog->saveButton()->mapTo(window.get(), QPoint(0, 0)).y());
    const QPoint margin(dialog->mapTo(window.get(), QPoint(8, 0)).x(), underField.y());
    // The grabbed image is in device pixels while the points are logical: at a ratio of 2, point
    // (100, 50) is pixel (200, 100).
    const qreal ratio = picture.devicePixelRatio();
    // Rules out red in the margin first, since two red pixels would pass the comparison below.
    EXPECT_NE(picture.pixelColor(margin * ratio), QColor(Qt::red));
    EXPECT_EQ(picture.pixelColor(underField * ratio), picture.pixelColor(margin * ratio));
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    test::await(std::move(shown));
}
