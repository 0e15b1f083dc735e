#pragma once

#include "core/async/subscription.h"
#include "features/documents/domain/learning_document.h"

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

namespace kestrine {

// Learning documents of the current owner.
class DocumentRepository {
public:
    using DocumentCallback = std::function<void(std::optional<LearningDocument>)>;
    using ErrorCallback = std::function<void(std::exception_ptr)>;

    virtual ~DocumentRepository() = default;

    // The owner's live document, or none.
    virtual QCoro::Task<std::optional<LearningDocument>> findById(QString id) = 0;
    // The same at once, then again after every write to documents.
    virtual Subscription watchById(QString id, DocumentCallback onData, ErrorCallback onError = {}) = 0;
    // A pasted text in a notebook; answers the new document's id.
    virtual QCoro::Task<QString> createText(QString content, QString notebookId, qint64 ownerId, QString title) = 0;
    // Soft-deletes the document with its annotations and removes its reading positions.
    virtual QCoro::Task<> deleteDocument(QString id) = 0;
};

} // namespace kestrine
