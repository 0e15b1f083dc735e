#include "core/navigation/leave_guards.h"

#include "core/navigation/navigator.h"

#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <algorithm>

namespace kestrine {

LeaveGuards& LeaveGuards::of(Navigator& navigator)
{
    auto* guards = navigator.findChild<LeaveGuards*>(QString(), Qt::FindDirectChildrenOnly);
    if (!guards) {
        guards = new LeaveGuards(&navigator);
    }
    return *guards;
}

namespace {

// The routines run from a copy, so neither the guards object nor a page may go while they wait.
QCoro::Task<bool> leaveGuardsKeep(std::vector<std::pair<QPointer<QObject>, LeaveGuards::Keep>> keeps)
{
    bool kept = true;
    for (const auto& [page, keep] : keeps) {
        if (!page) {
            continue;
        }
        auto keeping = keep();
        if (!co_await std::move(keeping)) {
            kept = false;
        }
    }
    co_return kept;
}

} // namespace

void LeaveGuards::add(QObject* page, std::function<bool()> guard, Keep keep)
{
    _guards.push_back(Entry { page, std::move(guard), std::move(keep) });
}

bool LeaveGuards::leaveAllowed()
{
    std::erase_if(_guards, [](const Entry& entry) { return entry.page.isNull(); });
    // A copy: a guard may add pages or make them go while it runs.
    const std::vector<Entry> guards = _guards;
    bool allowed = true;
    for (const Entry& entry : guards) {
        const auto* widget = qobject_cast<const QWidget*>(entry.page.data());
        // Only a page the learner sees is being left; one covered by another page stays.
        if (widget && widget->isVisible() && !entry.guard()) {
            allowed = false;
        }
    }
    return allowed;
}

bool LeaveGuards::anyKeeps()
{
    std::erase_if(_guards, [](const Entry& entry) { return entry.page.isNull(); });
    return !_guards.empty();
}

QCoro::Task<bool> LeaveGuards::keepWithoutAsking()
{
    std::vector<std::pair<QPointer<QObject>, Keep>> keeps;
    for (const Entry& entry : _guards) {
        if (entry.page && entry.keep) {
            keeps.emplace_back(entry.page, entry.keep);
        }
    }
    return leaveGuardsKeep(std::move(keeps));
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
