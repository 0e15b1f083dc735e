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
    try {
        co_await std::move(copying);
    } catch (...) {
        if (screen.screen) {
            screen.ended();
            if (screen.context.overlays) {
                screen.context.overlays->showSnackBar(kBookToNotesFailed + errorText(std::current_exception()));
            }
        }
        co_return;
    }
    if (!screen.screen) {
        co_return;
    }
    screen.ended();
    if (!screen.context.overlays) {
        co_return;
    }
    QPointer<QObject> navigator = screen.context.navigator;
    std::vector<AlertAction> actions {
        AlertAction { screen.stayLabel, ButtonVariant::Text, QStringLiteral("stay") },
        AlertAction { kBookToNotesGo, ButtonVariant::Filled, QStringLiteral("go") },
    };
    auto asking = showAlertDialog(*screen.context.overlays, kBookToNotesDone, screen.doneText, std::move(actions));
    const std::optional<std::any> answer = co_await std::move(asking);
    if (screen.screen && navigator && resultAs<QString>(answer) == QStringLiteral("go")) {
        screen.context.navigator->go(locations::notes());
    }
}

} // namespace kestrine
