#pragma once

#include "core/async/subscription.h"
#include "features/vocabulary/domain/vocabulary_filtering.h"

#include <QString>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace kestrine {

class AppDatabase;

// The rows of `local_vocabularies` of one scope, newest first, kept in memory while anyone
// listens: one watched query serves every filter and the counts, so a change of filter only
// filters the rows already read, and a new listener gets them at once.
class VocabularyFeed final : public std::enable_shared_from_this<VocabularyFeed> {
public:
    using Rows = std::shared_ptr<const VocabularyRows>;
    using RowsCallback = std::function<void(const Rows&)>;
    using ErrorCallback = std::function<void(std::exception_ptr)>;

    // `owner` none: every row, whatever its owner.
    VocabularyFeed(std::shared_ptr<AppDatabase> database, std::optional<qint64> owner);
    ~VocabularyFeed();
    VocabularyFeed(const VocabularyFeed&) = delete;
    VocabularyFeed& operator=(const VocabularyFeed&) = delete;

    // Delivers the rows at once when they are known, and again after every change of the table.
    // The query runs while at least one listener is subscribed.
    Subscription listen(RowsCallback onRows, ErrorCallback onError);

private:
    class Listener;
    struct Callbacks {
        RowsCallback onRows;
        ErrorCallback onError;
    };

    void start();
    void deliver(Rows rows);
    void fail(std::exception_ptr error);
    void remove(quint64 id);

    std::shared_ptr<AppDatabase> _database;
    std::optional<qint64> _owner;
    std::map<quint64, Callbacks> _listeners;
    quint64 _nextId = 0;
    std::optional<Subscription> _query;
    Rows _latest;
    std::exception_ptr _error;
};

} // namespace kestrine
