#pragma once

#include "core/session/account_guard.h"
#include "features/books/domain/learning_material.h"

#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace kestrine {

class Executor;

// The books one learner copied into the notes library, and the key each copy is known by there.
//
// A copy of a service book is the `articles` row whose sync id is "book_<service id>", with the
// learner's read record of that id (`user_book_read_records`, the learner's owner id). A copy of a
// material of this machine has a key of its own, "local_book_<row id>", and no read record: the
// read records are the service's list of its books, and its ids start at 1 as the rows' do. Copies
// that earlier versions made of a local material used "book_<row id>" and a read record; such a
// copy is still the local material's when it names the same learner and carries the material's
// name (the title the copy was made with), and it is then not counted as the service book's.
//
// `articles.sync_id` is unique on the device: a book another learner of this machine has copied
// already (the notes library is shared here) is not copied a second time.
struct BookCopies {
    // Service books with the learner's copy.
    QSet<qint64> service;
    // The learner's materials of this machine with a copy.
    QSet<qint64> local;

    bool contains(const MaterialRef& book) const
    {
        return book.isLocal() ? local.contains(book.id) : service.contains(book.id);
    }
    bool operator==(const BookCopies&) const = default;

    // The sync id of the copy of `book`.
    static QString syncIdOf(const MaterialRef& book);
    // The text user id the copy's rows name, and the owner of its read record.
    static QString ownerText(const AccountGuard& learner);

    // The copies of `learner`.
    static QCoro::Task<BookCopies> of(std::shared_ptr<Executor> db, AccountGuard learner);
    // Removes the learner's copy of their own `material` (the one its key names, or one an earlier
    // version made of it): the book's article, its chapter articles and, for an earlier version's
    // copy, the learner's read record of it. Note files stay. `writes` asks the learner's guard
    // first. Another learner's copy, and a copy of the service's book of the same number, stay.
    static QCoro::Task<> removeLocal(std::shared_ptr<Executor> writes, AccountGuard learner, LearningMaterial material);
};

} // namespace kestrine
