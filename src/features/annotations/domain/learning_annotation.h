#pragma once

#include "core/identity/learner.h"
#include "features/annotations/domain/annotation_type.h"

#include <QDateTime>

namespace kestrine {

// One live annotation on a passage of a document's content.
struct LearningAnnotation {
    QString id;
    QString documentId;
    qint64 ownerId = Learner::local().ownerId();
    AnnotationType type = AnnotationType::understanding;
    // 32-bit ARGB.
    qint64 colorValue = 0;
    QString selectedText;
    // UTF-16 offsets into the document's content; the end is exclusive.
    qint64 startOffset = 0;
    qint64 endOffset = 0;
    // "" for a plain highlight.
    QString note;
    QDateTime createdAt;

    bool operator==(const LearningAnnotation&) const = default;
};

} // namespace kestrine
