/*
 * Shares one live query on the vocabulary table among many listeners. The first listen() starts
 * the query, each answer is converted once into an immutable row set, and deliver() hands the same
 * set to everyone. Later listeners get the remembered rows or error at once. When the last
 * listener leaves, the query is cancelled and the memory cleared, so the next one starts afresh. A
 * feed must be owned by a shared_ptr, since it hands out weak pointers to itself.
 */
#include "features/vocabulary/data/vocabulary_feed.h"

#include "core/persistence/app_database.h"

namespace kestrine {

namespace {

// The columns the book reads, by position below. Equal creation times come newest row first.
const QString kVocabularyFeedColumns = QStringLiteral(
    "SELECT id, article_id, word, phonetic, pos, meaning_cn, definition_en, category, frequency, status, note "
    "FROM local_vocabularies");
const QString kVocabularyFeedOrder = QStringLiteral(" ORDER BY created_at DESC, id DESC");

// Keeps a database NULL apart from an empty string.
std::optional<QString> vocabularyFeedText(const SqlValue& value)
{
    return value.isNull() ? std::nullopt : std::optional<QString>(value.toText());
}

// The numbers are positions in the SELECT list above, so both must change together. lowerWords[i]
// is the lower-case form of items[i].word; the two lists must keep equal length and order.
VocabularyRows vocabularyFeedRows(const SqlResult& result)
{
    VocabularyRows rows;
    rows.items.reserve(result.size());
    rows.lowerWords.reserve(size_t(result.size()));
    for (int row = 0; row < result.size(); ++row) {
        VocabularyItem item;
        item.id = result.value(row, 0).toInt();
        item.articleId = result.value(row, 1).toInt();
        item.word = result.value(row, 2).toText();
        item.phonetic = vocabularyFeedText(result.value(row, 3));
        item.pos = vocabularyFeedText(result.value(row, 4));
        item.meaningCn = vocabularyFeedText(result.value(row, 5));
        item.definitionEn = vocabularyFeedText(result.value(row, 6));
        item.category = vocabularyFeedText(result.value(row, 7));
        item.frequency = vocabularyFeedText(result.value(row, 8));
        item.status = result.value(row, 9).toText();
        item.note = result.value(row, 10).toText();
        rows.lowerWords.push_back(item.word.toLower());
        rows.items.append(std::move(item));
    }
    return rows;
}

} // namespace

// The handle behind a Subscription. It knows the feed only weakly, so a subscription may outlive
// the feed, and cancelling then does nothing.
class VocabularyFeed::Listener final : public Subscription::Source {
public:
    Listener(std::weak_ptr<VocabularyFeed> feed, quint64 id)
        : _feed(std::move(feed))
        , _id(id)
    {
    }
    void cancel() override
    {
        if (auto feed = _feed.lock()) {
            feed->remove(_id);
        }
        _feed.reset();
    }
    bool isActive() const override
    {
        auto feed = _feed.lock();
        return feed && feed->_listeners.contains(_id);
    }

private:
    std::weak_ptr<VocabularyFeed> _feed;
    quint64 _id;
};

VocabularyFeed::VocabularyFeed(std::shared_ptr<AppDatabase> database, std::optional<qint64> owner)
    : _database(std::move(database))
    , _owner(owner)
{
}

VocabularyFeed::~VocabularyFeed() = default;

Subscription VocabularyFeed::listen(RowsCallback onRows, ErrorCallback onError)
{
    const quint64 id = ++_nextId;
    // Registered before start(), as the query may answer at once and this listener must be in the
    // map by then. The map gets copies, so the parameters can still be called below.
    _listeners.emplace(id, Callbacks { onRows, onError });
    Subscription subscription(std::make_unique<Listener>(weak_from_this(), id));
    if (!_query) {
        start();
    } else if (_latest) {
        // Rows go before an error: after a success followed by a failure, a new listener gets the
        // last good rows.
        onRows(_latest);
    } else if (_error && onError) {
        onError(_error);
    }
    return subscription;
}

void VocabularyFeed::start()
{
    QString sql = kVocabularyFeedColumns;
    SqlArgs args;
    if (_owner) {
        sql += QStringLiteral(" WHERE owner_id = ?");
        args.emplace_back(*_owner);
    }
    sql += kVocabularyFeedOrder;
    // The feed owns the query and the query owns these callbacks; a strong pointer in them would
    // form a cycle and keep the feed alive for good.
    std::weak_ptr<VocabularyFeed> weak = weak_from_this();
    // The query may answer at once; the subscription is kept before that can matter.
    _query.emplace();
    *_query = _database->watchRaw(
        std::move(sql), std::move(args), TableSet { QStringLiteral("local_vocabularies") },
        [weak](SqlResult result) {
            if (auto feed = weak.lock()) {
                feed->deliver(std::make_shared<const VocabularyRows>(vocabularyFeedRows(result)));
            }
        },
        [weak](std::exception_ptr error) {
            if (auto feed = weak.lock()) {
                feed->fail(std::move(error));
            }
        });
}

void VocabularyFeed::deliver(Rows rows)
{
    // Stored before anyone is told, so a listener added during the round gets these rows from
    // listen(). Its id is missing from the list below, so it is not told twice.
    _latest = rows;
    _error = nullptr;
    std::vector<quint64> ids;
    for (const auto& [id, callbacks] : _listeners) {
        ids.push_back(id);
    }
    // A listener may unsubscribe others (or itself) while it is told.
    for (quint64 id : ids) {
        auto it = _listeners.find(id);
        if (it != _listeners.end()) {
            // Copied first, because unsubscribing inside the call erases the map entry and would
            // destroy the function while it runs.
            RowsCallback onRows = it->second.onRows;
            onRows(rows);
        }
    }
}

// `_latest` is left in place, and the query stays open, so a later answer can still clear the
// error. Listeners are walked by id for the same reason as in deliver().
void VocabularyFeed::fail(std::exception_ptr error)
{
    _error = error;
    std::vector<quint64> ids;
    for (const auto& [id, callbacks] : _listeners) {
        ids.push_back(id);
    }
    for (quint64 id : ids) {
        auto it = _listeners.find(id);
        if (it != _listeners.end() && it->second.onError) {
            ErrorCallback onError = it->second.onError;
            onError(error);
        }
    }
}

void VocabularyFeed::remove(quint64 id)
{
    _listeners.erase(id);
    if (_listeners.empty() && _query) {
        // Nobody listens: stop reading, and read afresh for the next listener.
        Subscription query = std::move(*_query);
        // The state is cleared before the cancel, so a listen() that comes in while cancelling
        // finds no query and starts a new one.
        _query.reset();
        _latest.reset();
        _error = nullptr;
        query.cancel();
    }
}

} // namespace kestrine
