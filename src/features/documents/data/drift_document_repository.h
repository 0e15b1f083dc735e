/*
 * Declares the document repository backed by AppDatabase. The owner id is set once in the
 * constructor and both reads filter by it, so another learner needs another instance; createText
 * refuses an ownerId that differs from it.
 */
#pragma once

#include "features/documents/domain/document_repository.h"

#include <functional>
#include <memory>

namespace kestrine {

class AppDatabase;
class Clock;
struct Document;

// Learning documents in the local database, for one owner.
class DriftDocumentRepository final : public DocumentRepository {
public:
    using IdGenerator = std::function<QString()>;

    DriftDocumentRepository(
        qint64 ownerId, std::shared_ptr<AppDatabase> database, std::shared_ptr<Clock> clock, IdGenerator newId = {});

    qint64 ownerId() const { return _ownerId; }

    QCoro::Task<std::optional<LearningDocument>> findById(QString id) override;
    Subscription watchById(QString id, DocumentCallback onData, ErrorCallback onError = {}) override;
    QCoro::Task<QString> createText(QString content, QString notebookId, qint64 ownerId, QString title) override;
    QCoro::Task<> deleteDocument(QString id) override;

    static LearningDocument toDocument(const Document& row);

private:
    qint64 _ownerId;
    std::shared_ptr<AppDatabase> _database;
    std::shared_ptr<Clock> _clock;
    IdGenerator _newId;
};

} // namespace kestrine
