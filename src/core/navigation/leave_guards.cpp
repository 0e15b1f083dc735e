#include "core/navigation/leave_guards.h"

#include "core/async/completion.h"
#include "core/navigation/navigator.h"

#include <QLoggingCategory>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <memory>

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

Q_LOGGING_CATEGORY(lcLeaveGuards, "kestrine.navigation.leave", QtWarningMsg)

// The keep routines of one end: how many still run, and whether all so far kept what they held.
struct KeepRound {
    size_t running = 0;
    bool allKept = true;
    Completion<bool> ended;
};

// One page's routine. One that throws counts as done, without having kept everything: the end must
// go on. Only the page's class is logged; what it failed on may name the learner's text.
QCoro::Task<> leaveGuardsKeepOne(QPointer<QObject> page, LeaveGuards::Keep keep, std::shared_ptr<KeepRound> round)
{
    const QByteArray kind = page->metaObject()->className();
    bool kept = false;
    try {
        auto keeping = keep();
        kept = co_await std::move(keeping);
    } catch (...) {
        qCWarning(lcLeaveGuards) << kind.constData() << "failed while keeping what it holds before the end";
    }
    if (!kept) {
        round->allKept = false;
    }
    if (--round->running == 0) {
        round->ended.complete(round->allKept);
    }
}

// All at once: a routine that never ends holds up no other, and the end's one limit bounds them all.
QCoro::Task<bool> leaveGuardsKeep(std::vector<std::pair<QPointer<QObject>, LeaveGuards::Keep>> keeps)
{
    auto round = std::make_shared<KeepRound>();
    round->running = keeps.size();
    const Completion<bool> ended = round->ended;
    if (keeps.empty()) {
        co_return true;
    }
    for (auto& [page, keep] : keeps) {
        if (page) {
            leaveGuardsKeepOne(page, std::move(keep), round);
        } else if (--round->running == 0) {
            round->ended.complete(round->allKept);
        }
    }
    co_return co_await ended;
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
    // From a copy, so neither the guards object nor a page may go while the routines wait.
    std::vector<std::pair<QPointer<QObject>, Keep>> keeps;
    for (const Entry& entry : _guards) {
        if (entry.page && entry.keep) {
            keeps.emplace_back(entry.page, entry.keep);
        }
    }
    return leaveGuardsKeep(std::move(keeps));
}

void LeaveGuards::addRemovalKeep(QObject* owner, const QWidget* page, std::function<void()> keep)
{
    std::erase_if(_removalKeeps, [](const RemovalEntry& entry) { return entry.owner.isNull() || entry.page.isNull(); });
    _removalKeeps.push_back(RemovalEntry { owner, page, std::move(keep) });
}

void LeaveGuards::keepRemoved(const QWidget* removed)
{
    if (!removed) {
        return;
    }
    // A copy: a keep may register or drop pages while it runs.
    const std::vector<RemovalEntry> keeps = _removalKeeps;
    for (const RemovalEntry& entry : keeps) {
        if (entry.owner && entry.page && (entry.page == removed || removed->isAncestorOf(entry.page))) {
            entry.keep();
        }
    }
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
