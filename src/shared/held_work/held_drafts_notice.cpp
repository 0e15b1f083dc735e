/*
 * Looks up the drafts kept for the learner at hand and tells of them in one snack bar. The learner
 * watcher and one queued call from the constructor both lead to `tell`, which lists the drafts,
 * checks that the learner is still the same and builds the sentence. Each look that ends while the
 * notice lives emits `looked`, whether or not anything was said.
 */
#include "shared/held_work/held_drafts_notice.h"

#include "core/navigation/navigator.h"
#include "core/persistence/persistence_providers.h"
#include "core/providers/provider_container.h"
#include "shared/held_work/held_drafts.h"
#include "shared/widgets/overlay_host.h"

#include <QLoggingCategory>
#include <QMetaObject>
#include <QPointer>

namespace kestrine {

namespace {

Q_LOGGING_CATEGORY(lcHeldDrafts, "kestrine.held.notice", QtWarningMsg)

// How many kinds of drafts the sentence names before it says "等".
constexpr int kHeldDraftsNamed = 3;

} // namespace

const QString HeldDraftsNotice::kSentence = QStringLiteral("上次离开时未保存的%1已保留为草稿，打开原来的页面即可恢复");
const QString HeldDraftsNotice::kOpen = QStringLiteral("打开");

HeldDraftsNotice::HeldDraftsNotice(PageContext context, QObject* parent)
    : QObject(parent)
    , _context(context)
{
    if (_context.container) {
        _learner = LearnerWatcher(*_context.container, this, [this] { tell(); });
        // Queued, so the first look starts after the constructor has returned and its creator can
        // connect to `looked` before it fires.
        QMetaObject::invokeMethod(
            this, [this] { tell(); }, Qt::QueuedConnection);
    }
}

QCoro::Task<> HeldDraftsNotice::tell()
{
    // The notice may be destroyed while the list is being read; after the wait no member is
    // touched until this pointer has been checked.
    const QPointer<HeldDraftsNotice> self = this;
    const LearnerKey learner = _learner.key();
    const std::optional<qint64> owner = HeldDrafts::ownerOf(learner.learner());
    if (!_context.container || !owner) {
        Q_EMIT looked();
        co_return;
    }
    std::vector<HeldDraft> drafts;
    try {
        auto listing = HeldDrafts::list(_context.container->read(appDatabaseProvider), *owner);
        drafts = co_await std::move(listing);
    } catch (...) {
        // A failed listing leaves `drafts` empty, so nothing is said, but the look still ends with
        // `looked`.
        qCWarning(lcHeldDrafts) << "the drafts could not be listed";
    }
    if (!self) {
        co_return;
    }
    // Told only to the learner they are kept for, while they use the application.
    if (!drafts.empty() && learner == _learner.key() && learner.guard().holds() && _context.overlays) {
        QStringList whats;
        QString location;
        for (const HeldDraft& draft : drafts) {
            if (!whats.contains(draft.what)) {
                whats << draft.what;
            }
            // The drafts come newest first, so the first location that is not empty belongs to the
            // newest draft that can be opened.
            if (location.isEmpty()) {
                location = draft.location;
            }
        }
        // Names at most three different kinds: A, B, C and D become "A、B、C等", while exactly three
        // are named without "等".
        QString named = QStringList(whats.mid(0, kHeldDraftsNamed)).join(QStringLiteral("、"));
        if (whats.size() > kHeldDraftsNamed) {
            named += QStringLiteral("等");
        }
        _lastSaid = kSentence.arg(named);
        SnackBarOptions options;
        options.duration = std::chrono::milliseconds(8000);
        if (!location.isEmpty() && _context.navigator) {
            // The button can be pressed seconds later, so the action holds a guarded pointer and
            // does nothing once the navigator is gone.
            const QPointer<Navigator> navigator = _context.navigator;
            options.action = SnackBarAction { kOpen, [navigator, location] {
                                                 if (navigator) {
                                                     navigator->push(location);
                                                 }
                                             } };
        }
        _context.overlays->showSnackBar(_lastSaid, options);
    }
    Q_EMIT looked();
}

} // namespace kestrine
