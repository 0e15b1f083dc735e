#pragma once

#include "core/providers/providers.h"
#include "features/books/data/book_import_control.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <chrono>
#include <list>
#include <memory>
#include <optional>

namespace kestrine {

class Clock;

// The book imports under way, so that the program ends none of them half kept: before the window
// closes each is told to stop and is waited for until it has removed what it wrote. An import
// holds its Running from its start until it has ended, whether it kept the book or removed it.
class BookImports final : public std::enable_shared_from_this<BookImports> {
public:
    class Running;

    BookImports() = default;
    BookImports(const BookImports&) = delete;
    BookImports& operator=(const BookImports&) = delete;

    // The file an import makes a material of, and whose material it is: one file imports once at a
    // time for a learner.
    struct Source {
        QString file;
        qint64 owner = 0;
        bool operator==(const Source&) const = default;
    };

    // An import begins (a repair: of no picked file).
    std::unique_ptr<Running> begin();
    // An import of `source` begins; while another import of the same file runs for the same
    // learner it does not, and fails with a StateError whose text is alreadyImportingMessage().
    std::unique_ptr<Running> begin(const Source& source);
    static QString alreadyImportingMessage();
    bool any() const { return !_running.empty(); }
    // Whether an import under way writes the book of this id.
    bool isImporting(qint64 materialId) const;
    // Tells every import under way to stop, and waits until each has ended or `limit` has passed
    // on `clock`; true when all have ended.
    QCoro::Task<bool> stopAll(std::shared_ptr<Clock> clock, std::chrono::milliseconds limit);
    // Tells every import under way to stop, without waiting (the program ends at once).
    void stopAllNow();

private:
    struct Entry;
    void ended(Entry* entry);

    std::list<std::shared_ptr<Entry>> _running;
};

// One import under way: its stop flag, asked before each of its steps.
class BookImports::Running final {
public:
    ~Running();
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

    const BookImportControl::Stop& stop() const;
    // The id the import's book was given.
    void setMaterialId(qint64 materialId);
    // Throws the stopped import's StateError once it has been told to stop.
    void check() const;

private:
    friend class BookImports;
    Running(std::weak_ptr<BookImports> imports, std::shared_ptr<Entry> entry);

    std::weak_ptr<BookImports> _imports;
    std::shared_ptr<Entry> _entry;
};

// The book imports of the run.
std::shared_ptr<BookImports> buildBookImports(Ref& ref);
inline const Provider<std::shared_ptr<BookImports>> bookImportsProvider(buildBookImports);

} // namespace kestrine
