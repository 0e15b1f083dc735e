#pragma once

#include "core/json/json.h"
#include "core/navigation/page_context.h"
#include "core/session/learner_key.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <tuple>
#include <vector>

namespace kestrine {

class LearnerWatcher;
class OverlayHost;

// The one way a page keeps what a learner has in hand and has not saved (strokes, typed text, a
// title being renamed, a picked file) when that learner leaves it:
// - when its watcher tells of another learner (`learnerChanged`, called first in the page's own
//   call), what the learner before held is taken from the page, the page is emptied for the next
//   learner, and the work is kept as that learner's draft (`HeldDrafts`), never shown again here;
// - when a route the page did not ask for removes it (another page's `go`, a redirect after a
//   sign-in, the expiry prompt's "登录": `LeaveGuards::keepRemoved`), its work is saved whole as
//   its learner's where the page can (`Hooks::save`, while that learner holds the session), else
//   kept as their draft;
// - either way the learner of the moment is told in one sentence what became of it (kept, saved,
//   or, where even the draft could not be written, not kept);
// - the learner's draft of the page's place is offered back when the page asks (`offer`, once it
//   is ready for its learner): restored into the page, or dropped.
// Leaving the way the learner asks (the back button, a save) keeps nothing: the page's own rules
// hold there.
class HeldWork final : public QObject {
    Q_OBJECT
public:
    // Where the work belongs and how the learner is told of it.
    struct Place {
        // The same text each time the page opens for the same thing ("text-import:<notebook>").
        QString place;
        // What it is, in the learner's words ("导入的文本").
        QString what;
        // Where it opens again; empty when no location leads there.
        QString location;
    };
    struct Hooks {
        // What the page holds and has not saved, whole; none when nothing.
        std::function<std::optional<Json>()> held;
        // Empties what the page holds (after it was taken for the learner who left).
        std::function<void()> clear;
        // Puts a draft back into the page.
        std::function<void(const Json&)> restore;
        // Saves the work whole as the learner of `key`, without the page; empty where the page's work
        // is never saved without the learner's word (it is kept as a draft instead).
        std::function<QCoro::Task<>(LearnerKey key, Json work)> save;
        // What the page holds that is never kept, not even as a draft (a password, a key), in the
        // learner's words; none when it holds none. It goes with the page, told.
        std::function<std::optional<QString>()> unkept;
    };

    static const QString kOfferTitle;
    static const QString kRestore;
    static const QString kDiscard;

    // Owned by `owner` (the page, or its state); `page` is the widget a route removes. `learner` is
    // the page's watcher, which outlives no call of this object.
    HeldWork(
        PageContext context, QObject* owner, QWidget* page, const LearnerWatcher& learner, Place place, Hooks hooks);
    Q_DISABLE_COPY_MOVE(HeldWork)

    const Place& place() const { return _place; }
    // The page shows another thing of the learner's (another note): its work belongs there now.
    void setPlace(Place place) { _place = std::move(place); }
    // The learner the page was told of last, as this object knows it.
    const LearnerKey& key() const { return _key; }

    // The page's watcher told of another learner: what the learner before held is taken, the page
    // emptied, and the work kept as theirs.
    void learnerChanged();
    // Offers the page's learner their draft of this place, if they have one: a question; "恢复" puts
    // it back into the page, "丢弃" drops it, and closing the question leaves it for later.
    QCoro::Task<> offer();
    // The page saved its work for `key`'s learner: a draft of this place is spent.
    void saved(const LearnerKey& key);
    // A route removes the page: what it holds is saved or kept, told.
    void keepOnRemoval();
    // Whether a question of this object waits for an answer.
    bool isOffering() const { return _offering; }
    // How many offers have ended (restored, dropped, left, or none to make).
    int offersEnded() const { return _offersEnded; }

Q_SIGNALS:
    // The offer ended (restored, dropped, left, or there was none).
    void offerEnded();

private:
    void keep(const LearnerKey& learner, Json work, bool learnerLeft);
    void tellUnkept(const std::optional<QString>& unkept);

    PageContext _context;
    const LearnerWatcher* _learner;
    LearnerKey _key;
    Place _place;
    Hooks _hooks;
    bool _offering = false;
    int _offersEnded = 0;
    // The offer's question while it is shown.
    QPointer<QWidget> _question;
};

// Tells the learner of the moment, on `overlays`, what became of the work the pages kept in one go
// (every keep that ends while another still runs is told with it, in one snack bar).
class HeldWorkNotice final : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        // Kept as the draft of a learner who has left (another learner is told).
        keptForLeaver,
        // Kept as the draft of the learner of the moment.
        keptHere,
        saved,
        lost,
    };

    static const QString kKeptForLeaver;
    static const QString kKeptHere;
    static const QString kSaved;
    static const QString kLost;
    static const QString kNeverKept;

    // The notice of `overlays` (made on first use, owned by it).
    static HeldWorkNotice& of(OverlayHost& overlays);

    using QObject::QObject;
    void begin();
    void end(Outcome outcome, const QString& what, const QString& why = {});
    // Tells, with what ends now, that `what` went unkept for `why`.
    void dropped(const QString& what, const QString& why);
    // The sentence last shown (for the screens' tests).
    const QString& lastSaid() const { return _lastSaid; }

private:
    void tell();

    int _running = 0;
    std::vector<std::tuple<Outcome, QString, QString>> _ended;
    QString _lastSaid;
};

} // namespace kestrine
