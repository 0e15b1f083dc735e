/*
 * Stores the names of completed and removed books per owner as one JSON value, and hands them out
 * once. Keeping merges new names into the stored value, and taking reads the value and deletes it.
 * Each does its read and its change inside a single transaction, so that neither can work from a
 * value the other has since replaced.
 */
#include "features/books/data/unfinished_books_notices.h"

#include "core/persistence/app_database.h"
#include "core/persistence/app_metadata.h"
#include "core/storage/stores.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kestrine {

namespace {

// These keys are part of the stored format: after a rename, notices already stored would read as
// empty lists.
const QString kNoticesCompleted = QStringLiteral("completed");
const QString kNoticesRemoved = QStringLiteral("removed");

// Malformed JSON, a missing key or a value of the wrong kind yields empty lists rather than an
// error. An array entry that is not a string still adds an empty name.
BookImport::UnfinishedBooks noticesRead(const std::optional<QString>& value)
{
    BookImport::UnfinishedBooks books;
    if (!value) {
        return books;
    }
    const QJsonObject object = QJsonDocument::fromJson(value->toUtf8()).object();
    for (const QJsonValue name : object.value(kNoticesCompleted).toArray()) {
        books.completed.append(name.toString());
    }
    for (const QJsonValue name : object.value(kNoticesRemoved).toArray()) {
        books.removed.append(name.toString());
    }
    return books;
}

QString noticesWritten(const BookImport::UnfinishedBooks& books)
{
    const QJsonObject object { { kNoticesCompleted, QJsonArray::fromStringList(books.completed) },
        { kNoticesRemoved, QJsonArray::fromStringList(books.removed) } };
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

QCoro::Task<> UnfinishedBooksNotices::keep(
    std::shared_ptr<AppDatabase> database, qint64 owner, BookImport::UnfinishedBooks books)
{
    if (books.isEmpty()) {
        co_return;
    }
    // New names go after the stored ones and duplicates stay: "A" stored and "B" added give "A",
    // "B".
    auto body = [owner, books](Executor& tx) -> QCoro::Task<> {
        auto reading = appmetadata::read(tx, Stores::unfinishedBooksNotice.of(owner));
        BookImport::UnfinishedBooks kept = noticesRead(co_await std::move(reading));
        kept.completed.append(books.completed);
        kept.removed.append(books.removed);
        auto writing = appmetadata::write(tx, Stores::unfinishedBooksNotice.of(owner), noticesWritten(kept));
        co_await std::move(writing);
    };
    auto keeping = database->transaction(std::move(body));
    co_await std::move(keeping);
}

QCoro::Task<BookImport::UnfinishedBooks> UnfinishedBooksNotices::take(
    std::shared_ptr<AppDatabase> database, qint64 owner)
{
    // The transaction body returns no value, so the result leaves it through this shared object,
    // which both coroutines hold.
    auto taken = std::make_shared<BookImport::UnfinishedBooks>();
    auto body = [owner, taken](Executor& tx) -> QCoro::Task<> {
        auto reading = appmetadata::read(tx, Stores::unfinishedBooksNotice.of(owner));
        const std::optional<QString> value = co_await std::move(reading);
        if (!value) {
            co_return;
        }
        *taken = noticesRead(value);
        // A value that was present but unreadable is removed as well, and the caller then gets
        // empty lists.
        auto removing = appmetadata::remove(tx, Stores::unfinishedBooksNotice.of(owner));
        co_await std::move(removing);
    };
    auto taking = database->transaction(std::move(body));
    co_await std::move(taking);
    co_return *taken;
}

} // namespace kestrine
