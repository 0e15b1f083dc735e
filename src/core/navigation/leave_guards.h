#pragma once

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <any>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QWidget;

namespace kestrine {

class Navigator;

// Pages that run their own leave routine before they go (a save, a question). Such a page adds a
// guard for its life. While the page is shown, every leave the learner asks for (the app bar's
// back button, the system back, the shell's tabs, closing the window) asks the guard first: false
// means it refused and has started that routine, which pops the page itself once it may go.
//
// An end of the program that nobody answers cannot wait for a routine that may ask: there each
// page keeps what it holds without asking (its keep routine, true when all was kept), and the end
// goes on.
class LeaveGuards final : public QObject {
    Q_OBJECT
public:
    using Keep = std::function<QCoro::Task<bool>()>;

    using QObject::QObject;
    Q_DISABLE_COPY_MOVE(LeaveGuards)

    // The guards of `navigator`'s pages, made on first use and owned by the navigator.
    static LeaveGuards& of(Navigator& navigator);

    // Every guarded page has a keep routine: an end nobody answers must never wait on a question.
    void add(QObject* page, std::function<bool()> guard, Keep keep);
    // Whether the shown pages let the learner leave now; each refusing guard starts its routine.
    bool leaveAllowed();
    // Whether a living page has something to keep before an end that nobody answers.
    bool anyKeeps();
    // Runs the keep routine of every living page, shown or covered, all at once, asking nothing;
    // true when each kept all it held. A routine that throws counts as done (logged) without having
    // kept all; one that never ends holds up no other. A page that goes meanwhile is passed over.
    QCoro::Task<bool> keepWithoutAsking();

    // A page whose work is kept without asking when a route it did not ask for removes it (another
    // page's `go`, a redirect, the expiry prompt's sign-in): `keep` takes what it holds at once, so
    // the page may go right after. Registered for `owner`'s life.
    void addRemovalKeep(QObject* owner, const QWidget* page, std::function<void()> keep);
    // A route removes `removed`: the removal keep of every page that is it or lies inside it runs.
    // A guard is never asked there, and never passed over without its page's work being kept.
    void keepRemoved(const QWidget* removed);

private:
    struct Entry {
        QPointer<QObject> page;
        std::function<bool()> guard;
        Keep keep;
    };
    struct RemovalEntry {
        QPointer<QObject> owner;
        QPointer<const QWidget> page;
        std::function<void()> keep;
    };
    std::vector<Entry> _guards;
    std::vector<RemovalEntry> _removalKeeps;
};

// The pop the learner asks for: nothing while a shown page refuses; true when it popped.
bool maybePop(Navigator& navigator);

// The pop of a guarded page once its routine lets it go: on the next event-loop turn, so the page
// never pops from inside one of its own handlers, and only while the page is still shown. A back
// that came in between has popped it already (a popped page is hidden at once), and a second pop
// would take the page beneath.
void popLaterWhileShown(Navigator& navigator, QWidget& page, std::optional<std::any> result = std::nullopt);

} // namespace kestrine
