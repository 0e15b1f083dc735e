#pragma once

#include "core/identity/learner.h"
#include "core/json/json.h"

#include <QDateTime>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace kestrine {

class AppDatabase;

// What a learner had in hand and had not saved when they left a page, kept until they are back on
// this device: where it belongs (`place`, the same text each time that page opens there), what it
// is in the words the learner is told ("导入的文本"), where it opens again (a location; empty when
// none), when it was kept, and the page's own record of it (`content`).
struct HeldDraft {
    QString place;
    QString what;
    QString location;
    QDateTime savedAt;
    Json content;
};

// The drafts of each learner (`Stores::heldDrafts`, the list, and `Stores::heldDraft`, each draft's
// content by its place), under the learner's owner (`ownerOf`). Written for the learner who left,
// whoever uses the application by then: only that learner reads them back. A list or a content that
// cannot be read counts as none.
class HeldDrafts final {
public:
    HeldDrafts() = delete;

    // At most this many places keep a draft for one learner; a further place is refused (its page
    // says its work was not kept).
    static constexpr int kMaxDrafts = 64;
    // The largest content kept (a picked file's bytes ride along, written out in base64); a larger
    // one is refused, and a stored one read back larger counts as none.
    static constexpr qint64 kMaxContentBytes = 48 * 1024 * 1024;

    // The owner a learner's drafts are kept under: the account's id, -1 for the local learner, 0 for
    // a session without a user; none while the session loads (nobody to keep them for).
    static std::optional<qint64> ownerOf(const Learner& learner);

    // Keeps `draft` for `owner` in place of that place's earlier draft. Throws when the learner has
    // as many other drafts as they may keep, or the content is larger than allowed.
    static QCoro::Task<> keep(std::shared_ptr<AppDatabase> database, qint64 owner, HeldDraft draft);
    // The owner's draft of `place`, content included; none when there is none.
    static QCoro::Task<std::optional<HeldDraft>> find(
        std::shared_ptr<AppDatabase> database, qint64 owner, QString place);
    // The owner's drafts, newest first, without their contents.
    static QCoro::Task<std::vector<HeldDraft>> list(std::shared_ptr<AppDatabase> database, qint64 owner);
    // Drops the owner's draft of `place`.
    static QCoro::Task<> discard(std::shared_ptr<AppDatabase> database, qint64 owner, QString place);
};

} // namespace kestrine
