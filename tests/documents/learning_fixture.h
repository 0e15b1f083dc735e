#pragma once

#include "core/async/clock.h"
#include "core/errors/error_text.h"
#include "core/persistence/app_database.h"
#include "support/app_harness.h"
#include "support/fake_clock.h"
#include "support/test_environment.h"

#include <memory>

namespace kestrine::test {

// A fresh database in a temporary storage root, a clock that moves by hand, and helpers that put
// notebook, document and annotation rows in as fixtures (nothing in the product creates notebooks).
struct LearningFixture {
    TemporaryStorage storage;
    std::shared_ptr<AppDatabase> db = std::make_shared<AppDatabase>(storage.path(QStringLiteral("db/vellumix.sqlite")));
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();

    ~LearningFixture();

    void addNotebook(const QString& id, qint64 owner, bool deleted = false, qint64 level = 3, bool archived = false,
        const QString& name = QStringLiteral("Notebook"), const QString& description = {});
    void addDocument(const QString& id, const QString& notebookId, qint64 owner, const QString& content,
        const QString& title = QStringLiteral("Doc"), bool deleted = false, qint64 updatedAtSecs = 1'700'000'000);
    void addAnnotation(const QString& id, const QString& documentId, qint64 owner, qint64 start, qint64 end,
        const QString& selected, bool deleted = false, const QString& type = QStringLiteral("understanding"));
    void addPosition(const QString& documentId, qint64 owner, qint64 offset, qint64 lastReadSecs);

    // Rows as stored, of any owner and state.
    Notebook notebookRow(const QString& id) const;
    Document documentRow(const QString& id) const;
    Annotation annotationRow(const QString& id) const;
    std::vector<ReadingProgressEntry> positions(const QString& documentId) const;
};

// The failure text of a task ("" when it succeeds), as a screen would show it.
template <class T> QString failureOf(QCoro::Task<T>&& task)
{
    try {
        await(std::move(task));
        return {};
    } catch (...) {
        return errorText(std::current_exception());
    }
}

QDateTime secs(qint64 unixSeconds);

} // namespace kestrine::test
