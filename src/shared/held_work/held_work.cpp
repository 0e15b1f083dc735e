/*
 * Carries a page's unsaved work past a change of learner or the removal of the page, and offers it
 * back later. The page supplies hooks; `learnerChanged` and `keepOnRemoval` take the work through
 * them and pass it to `heldWorkKeep`, which tries a real save first and a draft in `HeldDrafts`
 * second. `offer` goes the other way: it finds the draft, asks, and then restores or discards it.
 * The results of all keeps meet in the one `HeldWorkNotice` of the overlay host, which waits until
 * none is running and tells them together.
 */
#include "shared/held_work/held_work.h"

#include "core/errors/error_text.h"
#include "core/navigation/leave_guards.h"
#include "core/persistence/persistence_providers.h"
#include "core/providers/provider_container.h"
#include "core/session/learner_watcher.h"
#include "shared/held_work/held_drafts.h"
#include "shared/widgets/alert_dialog.h"
#include "shared/widgets/overlay_host.h"

#include <QLoggingCategory>
#include <QMetaObject>

namespace kestrine {

namespace {

Q_LOGGING_CATEGORY(lcHeldWork, "kestrine.held", QtWarningMsg)

const QString kHeldWorkOfferMessage = QStringLiteral("上次离开时未保存的%1已保留为草稿（%2），是否恢复？");
const QString kHeldWorkTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm");

enum class HeldWorkAnswer { discard, restore };

// Keeps one page's work once it was taken: saved whole as the learner's while they hold (where the
// page can), else written as their draft; the notice tells which. Runs without the page.
QCoro::Task<> heldWorkKeep(QPointer<ProviderContainer> container, QPointer<OverlayHost> overlays, LearnerKey learner,
    HeldWork::Place place, Json work, std::function<QCoro::Task<>(LearnerKey, Json)> save, bool learnerLeft)
{
    // Guarded because the overlays, and the notice they own, may be destroyed during the waits
    // below. Each `begin` is matched by the one `end` at the bottom, since both steps between
    // catch their failures; a missing `end` would hold back every later telling.
    QPointer<HeldWorkNotice> notice = overlays ? &HeldWorkNotice::of(*overlays) : nullptr;
    if (notice) {
        notice->begin();
    }
    // Stays `lost` unless a step below succeeds. With no owner to keep a draft for, it ends as
    // `lost` without a reason.
    HeldWorkNotice::Outcome outcome = HeldWorkNotice::Outcome::lost;
    QString why;
    bool saved = false;
    // A save goes in as the learner's own action, so it is tried only while their session still
    // holds. After a switch of account the work goes straight to a draft.
    if (save && learner.guard().holds()) {
        try {
            auto saving = save(learner, work);
            co_await std::move(saving);
            saved = true;
            outcome = HeldWorkNotice::Outcome::saved;
        } catch (...) {
            // Kept as the learner's draft instead.
            qCWarning(lcHeldWork).noquote()
                << place.place.section(QLatin1Char(':'), 0, 0) << "could not be saved, kept as a draft";
        }
    }
    const std::optional<qint64> owner = HeldDrafts::ownerOf(learner.learner());
    if (!saved && container && owner) {
        try {
            HeldDraft draft { place.place, place.what, place.location, QDateTime::currentDateTimeUtc(), work };
            auto keeping = HeldDrafts::keep(container->read(appDatabaseProvider), *owner, std::move(draft));
            co_await std::move(keeping);
            // Judged after the write: a learner who left while the draft was being written also
            // counts as the leaver, even if the page was only removed.
            outcome = learnerLeft || !learner.guard().holds() ? HeldWorkNotice::Outcome::keptForLeaver
                                                              : HeldWorkNotice::Outcome::keptHere;
        } catch (...) {
            why = errorText(std::current_exception());
        }
    }
    if (notice) {
        notice->end(outcome, place.what, why);
    }
}

} // namespace

const QString HeldWork::kOfferTitle = QStringLiteral("恢复草稿");
const QString HeldWork::kRestore = QStringLiteral("恢复");
const QString HeldWork::kDiscard = QStringLiteral("丢弃");

HeldWork::HeldWork(
    PageContext context, QObject* owner, QWidget* page, const LearnerWatcher& learner, Place place, Hooks hooks)
    : QObject(owner)
    , _context(context)
    , _learner(&learner)
    , _key(learner.key())
    , _place(std::move(place))
    , _hooks(std::move(hooks))
{
    // Removal can take the page away without any call from it, so the guard list calls back here.
    // The callback holds a guarded pointer, as this object may be gone by then.
    if (_context.navigator && page) {
        const QPointer<HeldWork> self = this;
        LeaveGuards::of(*_context.navigator).addRemovalKeep(this, page, [self] {
            if (self) {
                self->keepOnRemoval();
            }
        });
    }
}

void HeldWork::learnerChanged()
{
    // The work in hand belongs to the learner before, so their key is put aside before `_key`
    // moves on. A change signal that leaves the key equal must not clear the page.
    const LearnerKey before = _key;
    _key = _learner->key();
    if (before == _key) {
        return;
    }
    if (_question) {
        // Asked of the learner before: the next one is not asked about it (the draft stays).
        OverlayHost::close(_question.data());
    }
    // Both hooks are read before `clear` empties the page; in the other order there would be
    // nothing left to keep, or the next learner would see it.
    std::optional<Json> work = _hooks.held ? _hooks.held() : std::nullopt;
    const std::optional<QString> unkept = _hooks.unkept ? _hooks.unkept() : std::nullopt;
    if (_hooks.clear) {
        _hooks.clear();
    }
    tellUnkept(unkept);
    if (work) {
        keep(before, std::move(*work), true);
    }
}

// The learner stays, so the work is kept under the current key, and the page is not cleared
// because it is going away.
void HeldWork::keepOnRemoval()
{
    std::optional<Json> work = _hooks.held ? _hooks.held() : std::nullopt;
    tellUnkept(_hooks.unkept ? _hooks.unkept() : std::nullopt);
    if (work) {
        keep(_key, std::move(*work), false);
    }
}

void HeldWork::tellUnkept(const std::optional<QString>& unkept)
{
    // Some input is deliberately not written to a draft. It is reported as lost with that reason,
    // so the learner knows to enter it again.
    if (unkept && _context.overlays) {
        HeldWorkNotice::of(*_context.overlays).dropped(*unkept, HeldWorkNotice::kNeverKept);
    }
}

void HeldWork::keep(const LearnerKey& learner, Json work, bool learnerLeft)
{
    // Nobody waits for this task. It gets copies of the key, the place and the save hook, so it
    // can go on after this object and its page are destroyed.
    heldWorkKeep(_context.container, _context.overlays, learner, _place, std::move(work), _hooks.save, learnerLeft);
}

// To be called once the page's work is truly saved: the draft of its place is then out of date and
// is dropped in the background.
void HeldWork::saved(const LearnerKey& key)
{
    const std::optional<qint64> owner = HeldDrafts::ownerOf(key.learner());
    if (!_context.container || !owner) {
        return;
    }
    // The lambda captures nothing and takes its values as parameters, which the coroutine copies
    // into its own frame. Captures would live in the temporary lambda, which is gone by the time
    // the coroutine resumes.
    [](std::shared_ptr<AppDatabase> database, qint64 owner, QString place) -> QCoro::Task<> {
        try {
            co_await HeldDrafts::discard(std::move(database), owner, std::move(place));
        } catch (...) {
            qCWarning(lcHeldWork) << "a spent draft was not dropped";
        }
    }(_context.container->read(appDatabaseProvider), *owner, _place.place);
}

QCoro::Task<> HeldWork::offer()
{
    const QPointer<HeldWork> self = this;
    const LearnerKey key = _key;
    const std::optional<qint64> owner = HeldDrafts::ownerOf(key.learner());
    // A second call while an offer is open ends at once and is counted, and the first goes on
    // undisturbed. The same holds when there is nobody to ask for or nowhere to ask.
    if (_offering || !_context.container || !_context.overlays || !owner) {
        ++_offersEnded;
        Q_EMIT offerEnded();
        co_return;
    }
    _offering = true;
    const std::shared_ptr<AppDatabase> database = _context.container->read(appDatabaseProvider);
    std::optional<HeldDraft> draft;
    try {
        auto finding = HeldDrafts::find(database, *owner, _place.place);
        draft = co_await std::move(finding);
    } catch (...) {
        qCWarning(lcHeldWork) << "a draft could not be read";
    }
    std::optional<HeldWorkAnswer> answer;
    // Asked only of the learner it is theirs: another who came meanwhile is not shown it.
    if (self && draft && _key == key && key.guard().holds() && _context.overlays) {
        const QString message
            = kHeldWorkOfferMessage.arg(_place.what, draft->savedAt.toLocalTime().toString(kHeldWorkTimeFormat));
        auto* question = new AlertDialog(kOfferTitle, message,
            { AlertAction { kDiscard, ButtonVariant::Text, HeldWorkAnswer::discard },
                AlertAction { kRestore, ButtonVariant::Filled, HeldWorkAnswer::restore } });
        // Remembered so that `learnerChanged` can close the question when another learner arrives.
        _question = question;
        auto asking = _context.overlays->showDialog(question);
        answer = resultAs<HeldWorkAnswer>(co_await std::move(asking));
    }
    if (!self) {
        co_return;
    }
    _offering = false;
    // Checked again after the wait. `learnerChanged` moves `_key` on before it closes the
    // question, so an answer arriving then neither fills the next learner's page nor drops the
    // draft. Without an answer the draft stays for the next offer.
    if (answer && _key == key && key.guard().holds()) {
        if (*answer == HeldWorkAnswer::restore && _hooks.restore) {
            _hooks.restore(draft->content);
        }
        // Either answer uses the draft up. If dropping it fails, the restored work stays in the
        // page and the draft may be offered once more.
        try {
            auto discarding = HeldDrafts::discard(database, *owner, _place.place);
            co_await std::move(discarding);
        } catch (...) {
            qCWarning(lcHeldWork) << "a draft taken back was not dropped";
        }
        if (!self) {
            co_return;
        }
    }
    ++_offersEnded;
    Q_EMIT offerEnded();
}

// ---- the notice -----------------------------------------------------------------------------------

const QString HeldWorkNotice::kKeptForLeaver
    = QStringLiteral("登录的账号已切换：未保存的%1已保留为原用户的草稿，原用户下次在本机使用时可以恢复");
const QString HeldWorkNotice::kKeptHere = QStringLiteral("未保存的%1已保留为草稿，下次打开时可以恢复");
const QString HeldWorkNotice::kSaved = QStringLiteral("未保存的%1已保存");
const QString HeldWorkNotice::kLost = QStringLiteral("未保存的%1未能保留");
const QString HeldWorkNotice::kNeverKept = QStringLiteral("密码和密钥不会保留为草稿");

HeldWorkNotice& HeldWorkNotice::of(OverlayHost& overlays)
{
    // One notice per overlay host, found as its direct child and made on first use. The host owns
    // it, and sharing it is what lets several pages' results end up in one snack bar.
    auto* notice = overlays.findChild<HeldWorkNotice*>(QString(), Qt::FindDirectChildrenOnly);
    if (!notice) {
        notice = new HeldWorkNotice(&overlays);
    }
    return *notice;
}

void HeldWorkNotice::begin()
{
    ++_running;
}

void HeldWorkNotice::dropped(const QString& what, const QString& why)
{
    // Counted as a keep that starts and ends at once, so it joins the others. When a page drops a
    // password and then keeps a text, the queued telling finds `_running` at 1 and waits, and the
    // text's own `end` later tells both.
    begin();
    end(Outcome::lost, what, why);
}

void HeldWorkNotice::end(Outcome outcome, const QString& what, const QString& why)
{
    _ended.emplace_back(outcome, what, why);
    if (--_running > 0) {
        return;
    }
    // On the next turn: keeps that end in this one are told with it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // A keep may have begun since this call was queued; its `end` will then queue the
            // telling again.
            if (_running == 0) {
                tell();
            }
        },
        Qt::QueuedConnection);
}

void HeldWorkNotice::tell()
{
    // Several ends in one turn can each queue a telling. The first takes all the results and the
    // rest find none.
    if (_ended.empty()) {
        return;
    }
    QStringList sentences;
    // One sentence per outcome, in this fixed order whatever order the keeps ended in. Names and
    // reasons are gathered without repeats, so two pages losing the same thing are told once.
    for (Outcome outcome : { Outcome::keptForLeaver, Outcome::keptHere, Outcome::saved, Outcome::lost }) {
        QStringList whats;
        QStringList whys;
        for (const auto& [ended, what, why] : _ended) {
            if (ended == outcome && !whats.contains(what)) {
                whats << what;
            }
            if (ended == outcome && !why.isEmpty() && !whys.contains(why)) {
                whys << why;
            }
        }
        if (whats.isEmpty()) {
            continue;
        }
        const QString& pattern = outcome == Outcome::keptForLeaver ? kKeptForLeaver
            : outcome == Outcome::keptHere                         ? kKeptHere
            : outcome == Outcome::saved                            ? kSaved
                                                                   : kLost;
        // For two saved works A and B this gives "未保存的A、B已保存". Reasons follow after "：", so a lost
        // C with reason R reads "未保存的C未能保留：R".
        QString sentence = pattern.arg(whats.join(QStringLiteral("、")));
        if (!whys.isEmpty()) {
            sentence += QStringLiteral("：") + whys.join(QStringLiteral("；"));
        }
        sentences << sentence;
    }
    _ended.clear();
    _lastSaid = sentences.join(QStringLiteral("。"));
    // The parent is the host that `of` created the notice under; the sentence is stored in
    // `_lastSaid` even when no host can show it.
    if (auto* overlays = qobject_cast<OverlayHost*>(parent())) {
        SnackBarOptions options;
        options.duration = std::chrono::milliseconds(8000);
        overlays->showSnackBar(_lastSaid, options);
    }
}

} // namespace kestrine
