/*
 * Declares the annotation repository that works through AppDatabase for an owner fixed at
 * construction. Writes take their ids from the generator or their times from the clock, and the
 * watch delivers rows already converted to LearningAnnotation.
 */
#pragma once

#include "features/annotations/domain/annotation_repository.h"

#include <functional>
#include <memory>

namespace kestrine {

// Forward declarations are enough here, since the header uses these types only by reference or
// through shared_ptr.
class AppDatabase;
class Clock;
struct Annotation;

// Annotations in the local database, for one owner.
class DriftAnnotationRepository final : public AnnotationRepository {
public:
    using IdGenerator = std::function<QString()>;

    // Pass newId to control the ids that create hands out; left empty, text::uuidV7 makes them.
    DriftAnnotationRepository(
        qint64 ownerId, std::shared_ptr<AppDatabase> database, std::shared_ptr<Clock> clock, IdGenerator newId = {});

    qint64 ownerId() const { return _ownerId; }

    QCoro::Task<QString> create(qint64 colorValue, QString documentId, qint64 endOffset, QString note, qint64 ownerId,
        QString selectedText, qint64 startOffset, AnnotationType type) override;
    QCoro::Task<> update(QString id, qint64 colorValue, QString note, AnnotationType type) override;
    QCoro::Task<> deleteAnnotation(QString id) override;
    Subscription watchByDocument(QString documentId, ListCallback onData, ErrorCallback onError = {}) override;

    // True when `selectedText` is exactly the content from `start` up to `end` (UTF-16 units).
    static bool passageMatches(const QString& content, qint64 start, qint64 end, const QString& selectedText);
    static LearningAnnotation toAnnotation(const Annotation& row);

private:
    // Every query and write uses this id; create throws when its own ownerId argument differs.
    qint64 _ownerId;
    std::shared_ptr<AppDatabase> _database;
    std::shared_ptr<Clock> _clock;
    IdGenerator _newId;
};

} // namespace kestrine
