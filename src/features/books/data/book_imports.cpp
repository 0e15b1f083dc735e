/*
 * Keeps a list of the imports under way, so that they can be stopped together, waited for, and
 * looked up by material id or source. Each begin adds an entry and hands out a Running that shares
 * it; destroying the Running takes the entry off the list, then completes its ending. Stopping
 * only sets a flag: an import ends once its own code reads it, for instance through check(). The
 * list has no lock, so its callers must share one thread.
 */
#include "features/books/data/book_imports.h"

#include "core/async/clock.h"
#include "core/async/completion.h"
#include "core/async/with_timeout.h"
#include "core/errors/app_failure.h"

#include <QCoreApplication>

#include <algorithm>

namespace kestrine {

struct BookImports::Entry {
    BookImportControl::Stop stop = std::make_shared<StopFlag>();
    // Empty until setMaterialId, and an empty value equals no id, so isImporting misses the import
    // until then.
    std::optional<qint64> materialId;
    std::optional<Source> source;
    Completion<> ended;
};

namespace {

QCoro::Task<bool> bookImportsAllEnded(std::vector<Completion<>> endings)
{
    for (Completion<>& ending : endings) {
        co_await ending;
    }
    co_return true;
}

} // namespace

std::shared_ptr<BookImports> buildBookImports(Ref&)
{
    // A shared_ptr must own the list: begin() uses weak_from_this, and without an owner ended
    // entries would stay listed.
    return std::make_shared<BookImports>();
}

std::unique_ptr<BookImports::Running> BookImports::begin()
{
    auto entry = std::make_shared<Entry>();
    _running.push_back(entry);
    return std::unique_ptr<Running>(new Running(weak_from_this(), std::move(entry)));
}

std::unique_ptr<BookImports::Running> BookImports::begin(const Source& source)
{
    // A second import of a file still being imported would make a second card of it.
    if (std::any_of(_running.begin(), _running.end(),
            [&source](const std::shared_ptr<Entry>& entry) { return entry->source == source; })) {
        throw StateError(alreadyImportingMessage());
    }
    // Listed only after the check has passed, so a refused source leaves no entry behind.
    std::unique_ptr<Running> running = begin();
    running->_entry->source = source;
    return running;
}

QString BookImports::alreadyImportingMessage()
{
    return QStringLiteral("这个文件正在导入，完成后会出现在「我的素材」中");
}

QCoro::Task<bool> BookImports::stopAll(std::shared_ptr<Clock> clock, std::chrono::milliseconds limit)
{
    // Gathered before the wait, because entries leave the list as imports end; imports begun later
    // are not waited for.
    std::vector<Completion<>> endings;
    for (const std::shared_ptr<Entry>& entry : _running) {
        entry->stop->set();
        endings.push_back(entry->ended);
    }
    if (endings.empty()) {
        co_return true;
    }
    auto waiting = withTimeout(bookImportsAllEnded(std::move(endings)), std::move(clock), limit);
    const std::optional<bool> ended = co_await std::move(waiting);
    // No value means the limit ran out first, which counts as not all ended.
    co_return ended.value_or(false);
}

bool BookImports::isImporting(qint64 materialId) const
{
    return std::any_of(_running.begin(), _running.end(),
        [materialId](const std::shared_ptr<Entry>& entry) { return entry->materialId == materialId; });
}

void BookImports::stopAllNow()
{
    for (const std::shared_ptr<Entry>& entry : _running) {
        entry->stop->set();
    }
}

void BookImports::ended(Entry* entry)
{
    _running.remove_if([entry](const std::shared_ptr<Entry>& running) { return running.get() == entry; });
}

BookImports::Running::Running(std::weak_ptr<BookImports> imports, std::shared_ptr<Entry> entry)
    : _imports(std::move(imports))
    , _entry(std::move(entry))
{
}

BookImports::Running::~Running()
{
    // A Running may outlive the list, hence the weak pointer.
    if (const std::shared_ptr<BookImports> imports = _imports.lock()) {
        imports->ended(_entry.get());
    }
    // Whoever waits goes on from the event loop, not from inside the import's own step.
    _entry->ended.completeAfterCaller(QCoreApplication::instance());
}

void BookImports::Running::setMaterialId(qint64 materialId)
{
    _entry->materialId = materialId;
}

const BookImportControl::Stop& BookImports::Running::stop() const
{
    return _entry->stop;
}

void BookImports::Running::check() const
{
    if (_entry->stop->isSet()) {
        throw StateError(BookImportControl::stoppedMessage());
    }
}

} // namespace kestrine
