#pragma once

#include "core/async/subscription.h"
#include "features/annotations/domain/learning_annotation.h"

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <vector>

namespace kestrine {

// Annotations of the current owner's documents.
class AnnotationRepository {
public:
    using ListCallback = std::function<void(std::vector<LearningAnnotation>)>;
    using ErrorCallback = std::function<void(std::exception_ptr)>;

    virtual ~AnnotationRepository() = default;

    // Answers the new annotation's id. The passage must still be the document's text at the offsets.
    virtual QCoro::Task<QString> create(qint64 colorValue, QString documentId, qint64 endOffset, QString note,
        qint64 ownerId, QString selectedText, qint64 startOffset, AnnotationType type)
        = 0;
    virtual QCoro::Task<> update(QString id, qint64 colorValue, QString note, AnnotationType type) = 0;
    virtual QCoro::Task<> deleteAnnotation(QString id) = 0;
    // The owner's live annotations of the document by start offset: at once, then after every write
    // to annotations.
    virtual Subscription watchByDocument(QString documentId, ListCallback onData, ErrorCallback onError = {}) = 0;
};

} // namespace kestrine
