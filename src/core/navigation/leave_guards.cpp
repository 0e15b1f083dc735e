#include "core/navigation/leave_guards.h"

#include "core/navigation/navigator.h"

#include <QMetaObject>
#include <QPointer>
#include <QWidget>

namespace kestrine {

LeaveGuards& LeaveGuards::of(Navigator& navigator)
{
    auto* guards = navigator.findChild<LeaveGuards*>(QString(), Qt::FindDirectChildrenOnly);
    if (!guards) {
        guards = new LeaveGuards(&navigator);
    }
    return *guards;
}

void LeaveGuards::add(QObject* page, std::function<bool()> guard)
{
    _guards.emplace_back(page, std::move(guard));
}

bool LeaveGuards::leaveAllowed()
{
    std::erase_if(_guards, [](const auto& entry) { return entry.first.isNull(); });
    // A copy: a guard may add pages or make them go while it runs.
    const auto guards = _guards;
    bool allowed = true;
    for (const auto& [page, guard] : guards) {
        const auto* widget = qobject_cast<const QWidget*>(page.data());
        // Only a page the learner sees is being left; one covered by another page stays.
        if (widget && widget->isVisible() && !guard()) {
            allowed = false;
        }
    }
    return allowed;
}

bool maybePop(Navigator& navigator)
{
    if (!navigator.canPop() || !LeaveGuards::of(navigator).leaveAllowed()) {
        return false;
    }
    navigator.pop();
    return true;
}

void popLaterWhileShown(Navigator& navigator, QWidget& page, std::optional<std::any> result)
{
    QPointer<Navigator> target(&navigator);
    QMetaObject::invokeMethod(
        &page,
        [target, shown = &page, result] {
            if (target && shown->isVisible()) {
                target->pop(result);
            }
        },
        Qt::QueuedConnection);
}

} // namespace kestrine
