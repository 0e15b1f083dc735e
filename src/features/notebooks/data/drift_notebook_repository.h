/*
 * Declares a notebook repository bound to one owner id for its whole life. It shares ownership of
 * the database and the clock, so both live at least as long as it does.
 */
#pragma once

#include "features/notebooks/domain/notebook_repository.h"

#include <memory>

namespace kestrine {

class AppDatabase;
class Clock;
class LocalAccess;
struct Notebook;

// Notebooks in the local database, for one owner.
class DriftNotebookRepository final : public NotebookRepository {
public:
    DriftNotebookRepository(std::shared_ptr<AppDatabase> database, qint64 ownerId, std::shared_ptr<Clock> clock);

    qint64 ownerId() const { return _ownerId; }

    QCoro::Task<std::optional<NotebookEntity>> findById(QString id) override;
    // A userId other than ownerId() gets a single empty list and no later updates.
    Subscription watchAll(qint64 userId, ListCallback onData, ErrorCallback onError = {}) override;
    QCoro::Task<> update(NotebookEntity notebook) override;

    static NotebookEntity toEntity(const Notebook& row);

private:
    std::shared_ptr<AppDatabase> _database;
    qint64 _ownerId;
    std::shared_ptr<Clock> _clock;
};

} // namespace kestrine
