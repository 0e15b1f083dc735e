#pragma once

#include "core/session/account_guard.h"
#include "features/notes/domain/note_models.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace kestrine {

class ArticleSideDataStore;
class Executor;

// Adds and deletes the saved sentences of one note: on this device for the local learner (no
// account given), at the service when signed in. A listed sentence carries two ids, the local row
// it was read from and the service's id; each side is addressed by its own id only, so a row id
// never reaches the service and a service id never picks a local row. Failures are thrown; the
// caller reads the sentence list again afterwards.
//
// Signed in, an edit belongs to the account signed in when it began: its requests carry that
// account's token only, and its local rows are written only while that account holds the session
// (an answer that comes after another signed in is not stored: AccountWriteRefused). A note whose
// row names another account is that account's: nothing is asked or changed for it.
class NotesSentenceEdits final {
public:
    // `account` none: the learner is local.
    NotesSentenceEdits(std::shared_ptr<ArticleSideDataStore> store, std::optional<AccountGuard> account);

    // Local: a new `local_sentences` row. Signed in: the service's add for the article's server id,
    // and its answer kept as a local row at once, so the list shows it without waiting for a refresh.
    // An article the service does not know yet cannot take a sentence there (a state error).
    QCoro::Task<> add(qint64 articleId, QString sentence, std::optional<QString> remark, std::optional<QString> tags);

    // Local: the sentence's own row. Signed in: the service's copy by its service id, then the
    // local copy too (else the list, read from local rows, would keep showing it); a sentence that
    // never reached the service only has its local row, which goes.
    QCoro::Task<> remove(qint64 articleId, SentenceItem item);

private:
    std::shared_ptr<ArticleSideDataStore> _store;
    std::optional<AccountGuard> _account;
};

} // namespace kestrine
