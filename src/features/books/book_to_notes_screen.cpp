/*
 * Waits for a book copy that a screen started and reports how it ended. While the screen exists,
 * either outcome first calls its `ended`; a failure then shows a snack bar, and a success a dialog
 * whose answer may lead to the notes.
 */
#include "features/books/books_providers.h"

#include "core/errors/error_text.h"
#include "core/navigation/locations.h"
#include "core/navigation/navigator.h"
#include "shared/widgets/alert_dialog.h"
#include "shared/widgets/overlay_host.h"

#include <exception>
#include <utility>

namespace kestrine {

namespace {

const QString kBookToNotesFailed = QStringLiteral("导入失败：");
const QString kBookToNotesDone = QStringLiteral("已加入笔记库");
const QString kBookToNotesGo = QStringLiteral("查看笔记库");

} // namespace

QCoro::Task<> finishBookToNotes(BookToNotesScreen screen, QCoro::Task<> copying)
{
    // The overlay host or the navigator may close while the copy runs, its screen staying (the
    // window's own teardown): the screen then goes idle without a word.
    const QPointer<OverlayHost> overlays = screen.context.overlays;
    const QPointer<Navigator> navigator = screen.context.navigator;
    try {
        co_await std::move(copying);
    } catch (...) {
        if (screen.screen) {
            screen.ended();
            if (overlays) {
                overlays->showSnackBar(kBookToNotesFailed + errorText(std::current_exception()));
            }
        }
        // The failure stops here, so whoever awaits this task sees a normal finish.
        co_return;
    }
    if (!screen.screen) {
        co_return;
    }
    // Runs before the learner check, so the screen goes idle even when the confirmation is
    // withheld.
    screen.ended();
    if (!overlays || (screen.learner && !screen.learner->holds())) {
        co_return;
    }
    std::vector<AlertAction> actions {
        AlertAction { screen.stayLabel, ButtonVariant::Text, QStringLiteral("stay") },
        AlertAction { kBookToNotesGo, ButtonVariant::Filled, QStringLiteral("go") },
    };
    auto asking = showAlertDialog(*overlays, kBookToNotesDone, screen.doneText, std::move(actions));
    const std::optional<std::any> answer = co_await std::move(asking);
    // Screen and navigator may have gone while the dialog was open, hence the second check.
    if (screen.screen && navigator && resultAs<QString>(answer) == QStringLiteral("go")) {
        navigator->go(locations::notes());
    }
}

} // namespace kestrine
