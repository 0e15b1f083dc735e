/*
 * Stores a learner's unsaved page work in the application's metadata, as one small list per owner
 * plus one separate content per place. `keep` and `discard` change both parts inside one
 * transaction, so the list and the contents stay in step. `list` reads only the list, while `find`
 * looks the place up there first and then loads its content. The stored list runs from oldest to
 * newest, and `list` turns it round for its callers.
 */
#include "shared/held_work/held_drafts.h"

#include "core/errors/app_failure.h"
#include "core/persistence/app_database.h"
#include "core/persistence/app_metadata.h"
#include "core/storage/stores.h"

#include <algorithm>

namespace kestrine {

namespace {

// Texts of the errors `keep` throws; callers can turn them into the reason shown to the learner.
const QString kHeldDraftsTooMany = QStringLiteral("草稿已达上限，请先恢复或丢弃已有的草稿");
const QString kHeldDraftsTooLarge = QStringLiteral("内容过大，无法保留为草稿");

// A list entry: where, what, where it opens, when.
Json heldDraftEntry(const HeldDraft& draft)
{
    // The content is left out on purpose of size: listing the drafts then never has to read what
    // may be megabytes for each. The time is written in UTC, so it means the same moment if the
    // machine's zone changes.
    return Json { { "place", draft.place.toStdString() }, { "what", draft.what.toStdString() },
        { "location", draft.location.toStdString() },
        { "savedAt", draft.savedAt.toUTC().toString(Qt::ISODateWithMs).toStdString() } };
}

// The stored list, newest last; what cannot be read counts as none.
std::vector<HeldDraft> heldDraftsRead(const std::optional<QString>& value)
{
    std::vector<HeldDraft> drafts;
    // An upper bound before parsing: 64 drafts times 4096 gives 262144 UTF-16 units. A longer
    // value is treated like an unreadable one.
    if (!value || value->size() > HeldDrafts::kMaxDrafts * 4096) {
        return drafts;
    }
    try {
        const Json list = json::parse(value->toUtf8());
        if (!list.is_array()) {
            return drafts;
        }
        for (const Json& entry : list) {
            HeldDraft draft;
            draft.place = json::readString(entry, "place");
            draft.what = json::readString(entry, "what");
            draft.location = json::readString(entry, "location");
            draft.savedAt = QDateTime::fromString(json::readString(entry, "savedAt"), Qt::ISODateWithMs);
            // The place is the key of both the content and the replacement in `keep`, so an entry
            // without one could never be found again and is skipped.
            if (!draft.place.isEmpty()) {
                drafts.push_back(std::move(draft));
            }
        }
    } catch (...) {
        // Drops the entries read before the failure too, so the result is either the whole
        // readable list or nothing.
        drafts.clear();
    }
    return drafts;
}

QString heldDraftsWritten(const std::vector<HeldDraft>& drafts)
{
    Json list = Json::array();
    for (const HeldDraft& draft : drafts) {
        list.push_back(heldDraftEntry(draft));
    }
    return QString::fromUtf8(json::dump(list));
}

} // namespace

std::optional<qint64> HeldDrafts::ownerOf(const Learner& learner)
{
    // While the session loads it is not yet known whose work this is, and a guessed owner would
    // file it under the wrong learner.
    if (learner.kind() == Learner::Kind::loading) {
        return std::nullopt;
    }
    return learner.materialsUserId();
}

QCoro::Task<> HeldDrafts::keep(std::shared_ptr<AppDatabase> database, qint64 owner, HeldDraft draft)
{
    const QByteArray content = json::dump(draft.content);
    // Measured on the serialised bytes and before the transaction starts, so a refused draft
    // leaves the place's earlier one untouched.
    if (content.size() > kMaxContentBytes) {
        throw StateError(kHeldDraftsTooLarge);
    }
    auto body = [owner, draft, content](Executor& tx) -> QCoro::Task<> {
        auto reading = appmetadata::read(tx, Stores::heldDrafts.of(owner));
        std::vector<HeldDraft> drafts = heldDraftsRead(co_await std::move(reading));
        // Taking out this place's earlier entry before counting lets a full list still replace one
        // of its own: with 64 entries, one of them for this place, 63 remain and the draft is
        // accepted. A new 65th place still finds 64 and is refused.
        std::erase_if(drafts, [&](const HeldDraft& kept) { return kept.place == draft.place; });
        if (int(drafts.size()) >= kMaxDrafts) {
            throw StateError(kHeldDraftsTooMany);
        }
        // Appending keeps the list in order of keeping, so a replaced draft moves to the end as
        // the newest.
        drafts.push_back(draft);
        auto listing = appmetadata::write(tx, Stores::heldDrafts.of(owner), heldDraftsWritten(drafts));
        co_await std::move(listing);
        auto writing = appmetadata::write(tx, Stores::heldDraft.of(owner, draft.place), QString::fromUtf8(content));
        co_await std::move(writing);
    };
    auto keeping = database->transaction(std::move(body));
    co_await std::move(keeping);
}

QCoro::Task<std::optional<HeldDraft>> HeldDrafts::find(
    std::shared_ptr<AppDatabase> database, qint64 owner, QString place)
{
    // Plain reads, no transaction: a page asks as it opens, and must not wait behind a writer for it.
    auto listing = appmetadata::read(*database, Stores::heldDrafts.of(owner));
    const std::vector<HeldDraft> drafts = heldDraftsRead(co_await std::move(listing));
    const auto entry
        = std::find_if(drafts.begin(), drafts.end(), [&](const HeldDraft& kept) { return kept.place == place; });
    if (entry == drafts.end()) {
        co_return std::nullopt;
    }
    auto reading = appmetadata::read(*database, Stores::heldDraft.of(owner, place));
    const std::optional<QString> content = co_await std::move(reading);
    // The stored text is counted in UTF-16 units and the limit in UTF-8 bytes. Text never has more
    // units than bytes, so whatever `keep` accepted passes here. The content can also be absent
    // because a `discard` ran between the two reads.
    if (!content || content->size() > kMaxContentBytes) {
        co_return std::nullopt;
    }
    try {
        // The list entry carries no content, so the copy takes its place, words and time from
        // there and its content from the second read.
        HeldDraft draft = *entry;
        draft.content = json::parse(content->toUtf8());
        co_return draft;
    } catch (const FormatError&) {
        // A content that cannot be read is no draft.
    }
    co_return std::nullopt;
}

QCoro::Task<std::vector<HeldDraft>> HeldDrafts::list(std::shared_ptr<AppDatabase> database, qint64 owner)
{
    auto reading = appmetadata::read(*database, Stores::heldDrafts.of(owner));
    std::vector<HeldDraft> drafts = heldDraftsRead(co_await std::move(reading));
    std::reverse(drafts.begin(), drafts.end());
    co_return drafts;
}

QCoro::Task<> HeldDrafts::discard(std::shared_ptr<AppDatabase> database, qint64 owner, QString place)
{
    auto body = [owner, place](Executor& tx) -> QCoro::Task<> {
        auto reading = appmetadata::read(tx, Stores::heldDrafts.of(owner));
        std::vector<HeldDraft> drafts = heldDraftsRead(co_await std::move(reading));
        const auto removed = std::erase_if(drafts, [&](const HeldDraft& kept) { return kept.place == place; });
        if (removed > 0) {
            // Removing the last entry removes the list's key instead of storing an empty array; a
            // missing list reads back as no drafts.
            auto listing = drafts.empty()
                ? appmetadata::remove(tx, Stores::heldDrafts.of(owner))
                : appmetadata::write(tx, Stores::heldDrafts.of(owner), heldDraftsWritten(drafts));
            co_await std::move(listing);
        }
        // Done even when the list had no entry for the place, so a content left without one is
        // cleared too.
        auto removing = appmetadata::remove(tx, Stores::heldDraft.of(owner, place));
        co_await std::move(removing);
    };
    auto discarding = database->transaction(std::move(body));
    co_await std::move(discarding);
}

} // namespace kestrine
