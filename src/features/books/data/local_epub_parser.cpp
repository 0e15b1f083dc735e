#include "features/books/data/local_epub_parser.h"

#include "core/errors/app_failure.h"
#include "core/errors/file_system_error.h"
#include "core/storage/app_paths.h"
#include "features/books/data/book_import_threads.h"
#include "features/books/data/epub_chapter_writer.h"
#include "features/books/data/epub_package.h"
#include "features/books/data/epub_paths.h"
#include "features/books/data/epub_table_of_contents.h"
#include "features/books/data/epub_working_memory.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLoggingCategory>

#include <qcoro/qcorosignal.h>

#include <mutex>
#include <stdexcept>

namespace kestrine {

Q_LOGGING_CATEGORY(lcEpub, "kestrine.books.epub", QtWarningMsg)

namespace {

const QString kEpubChaptersNotImported = QStringLiteral("书籍的章节未能导入，已取消导入");

// A book opened for one call: its archive, and its package document, read once.
struct EpubOpened {
    std::unique_ptr<EpubArchive> archive;
    QString opfPath;
    QString opf;
};

// None when nothing of a book can be found in the file (no ZIP, no OPF, an OPF that cannot be
// read); a safety cap passed (an ArgumentError) ends the call.
std::optional<EpubOpened> epubOpen(const QString& filePath, const EpubLimits& limits)
{
    try {
        EpubOpened opened;
        opened.archive = EpubArchive::openFile(filePath, limits);
        if (!opened.archive) {
            return std::nullopt;
        }
        const std::optional<QString> opfPath = EpubPackage::findOpfPath(*opened.archive);
        if (!opfPath || !opened.archive->contains(*opfPath)) {
            return std::nullopt;
        }
        opened.opfPath = *opfPath;
        opened.opf = EpubPackage::readText(*opened.archive, *opfPath);
        return opened;
    } catch (const ArgumentError&) {
        throw;
    } catch (const std::exception& e) {
        qCWarning(lcEpub) << "book not read:" << e.what();
        return std::nullopt;
    }
}

std::optional<QString> epubSaveCover(EpubArchive& archive, const QString& opf, const QString& opfFolder,
    const QString& coversFolder, const LocalEpubParser::BeforeCover& beforeCover)
{
    const std::optional<EpubManifestItem> item = EpubPackage::chooseCoverItem(opf);
    if (!item) {
        return std::nullopt;
    }
    const std::optional<QString> entry = EpubPaths::resolveFilePath(archive, opfFolder, item->href);
    if (!entry) {
        return std::nullopt;
    }
    // The name is ours: only a short plain extension is taken from the book. Two books imported in
    // the same millisecond must not share one cover (deleting one would take the other's), so a
    // taken name moves on to the next millisecond; imports on other threads choose under the lock,
    // which is held until the file exists.
    static std::mutex coverNames;
    const std::lock_guard<std::mutex> lock(coverNames);
    const QString extension = LocalEpubParser::coverExtension(item->href);
    QString path;
    for (qint64 ms = QDateTime::currentMSecsSinceEpoch();; ++ms) {
        path = Stores::bookCover.in(coversFolder, ms, extension);
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) {
            break;
        }
    }
    if (path.isEmpty()) {
        // No covers folder.
        return std::nullopt;
    }
    if (beforeCover) {
        beforeCover(path);
    }
    try {
        // Straight from the archive to the file: a picture never sits whole in memory.
        archive.extractTo(*entry, path);
    } catch (const FileSystemError& e) {
        qCWarning(lcEpub) << "cover not saved:" << e.toString();
        return std::nullopt;
    }
    return path;
}

bool epubIsHtmlHref(const QString& href)
{
    return href.endsWith(QLatin1String(".html")) || href.endsWith(QLatin1String(".xhtml"))
        || href.endsWith(QLatin1String(".htm"));
}

// Carries the worker's progress and its end to the caller's thread, in the order they happened:
// every progress call is delivered before `finished`, and so before the caller resumes.
class EpubImportRelay final : public QObject {
    Q_OBJECT
public:
    EpubImportRelay() = default;
    Q_DISABLE_COPY_MOVE(EpubImportRelay)

    void post(std::function<void()> call) { QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection); }

Q_SIGNALS:
    void finished();
};

} // namespace

QString LocalEpubParser::coverExtension(const QString& href)
{
    const qsizetype dot = href.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) {
        return QStringLiteral(".jpg");
    }
    const QString extension = href.mid(dot);
    if (extension.size() < 2 || extension.size() > 6) {
        return QStringLiteral(".jpg");
    }
    for (qsizetype i = 1; i < extension.size(); ++i) {
        const char16_t c = extension.at(i).unicode();
        const bool asciiAlnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!asciiAlnum) {
            return QStringLiteral(".jpg");
        }
    }
    return extension;
}

namespace {

EpubMetaInfo epubFallbackMeta(const QString& filePath)
{
    return { EpubPackage::extractTitleFromFileName(filePath), QString(), std::nullopt };
}

EpubMetaInfo epubMetaOf(EpubOpened& book, const QString& filePath, const QString& coversFolder,
    const LocalEpubParser::BeforeCover& beforeCover)
{
    const EpubMetaInfo fallback = epubFallbackMeta(filePath);
    try {
        const QString& opf = book.opf;
        EpubMetaInfo info;
        info.title
            = EpubPackage::extractMetaFromOpf(opf, QStringLiteral("dc:title"))
                  .value_or(EpubPackage::extractMetaFromOpf(opf, QStringLiteral("title")).value_or(fallback.title));
        info.author
            = EpubPackage::extractMetaFromOpf(opf, QStringLiteral("dc:creator"))
                  .value_or(EpubPackage::extractMetaFromOpf(opf, QStringLiteral("creator")).value_or(QString()));
        if (!coversFolder.isEmpty()) {
            info.coverPath
                = epubSaveCover(*book.archive, opf, EpubPackage::folderOf(book.opfPath), coversFolder, beforeCover);
        }
        return info;
    } catch (const ArgumentError&) {
        throw;
    } catch (const std::exception& e) {
        qCWarning(lcEpub) << "metadata not read:" << e.what();
        return fallback;
    }
}

EpubChapters epubChaptersOf(EpubOpened& book, const QString& epubFolder, qint64 materialId, const EpubLimits& limits,
    const BookImportControl& control)
{
    EpubArchive& archive = *book.archive;
    const QString& opf = book.opf;
    std::optional<EpubChapterWriter> writer;
    try {
        const QString folder = EpubPackage::folderOf(book.opfPath);
        const EpubManifest manifest = EpubPackage::extractManifest(opf);
        const std::vector<EpubSpineItem> spine = EpubPackage::extractSpineItems(opf);
        // A table that cannot be read leaves the chapters their own titles.
        std::optional<QString> unreadableToc;
        const EpubToc toc = EpubTableOfContents::extractToc(archive, book.opfPath, opf, &unreadableToc);
        if (unreadableToc) {
            qCWarning(lcEpub) << "table of contents not read: its text cannot be read";
        }
        // The pages have what the package texts kept for the whole import leaves of the budget.
        qint64 kept = opf.size();
        for (const auto& [key, title] : toc.entries()) {
            kept += key.size() + title.size();
        }
        writer.emplace(archive, toc, folder, epubFolder, materialId,
            limits.workingBytes - EpubWorkingMemory::kTextCostPerByte * kept);

        std::vector<EpubChapterWriter::Page> pages;
        for (const EpubSpineItem& ref : spine) {
            const EpubManifestItem* item = manifest.find(ref.idref);
            pages.push_back({ item ? item->href : QString(), std::nullopt, ref.linear });
        }
        writer->writeAll(pages, control);
        if (writer->chapters.empty()) {
            // No spine chapter: every HTML item of the manifest, in manifest order.
            pages.clear();
            for (const auto& [id, item] : manifest.entries()) {
                if (epubIsHtmlHref(item.href)) {
                    pages.push_back({ item.href,
                        EpubPaths::baseNameWithoutExtension(EpubPaths::hrefPath(item.href).value_or(item.href)) });
                }
            }
            writer->writeAll(pages, control);
        }
        return { std::move(writer->chapters), std::move(writer->unreadable), unreadableToc,
            std::move(writer->partlyUnreadable) };
    } catch (const ArgumentError&) {
        throw;
    } catch (const std::bad_alloc&) {
        // Wherever the system ran out of memory (a page's tree, its markdown, the chapter's UTF-8),
        // the book is not imported: never the chapters before it as if they were all.
        throw ArgumentError(EpubArchive::workingMemoryMessage(limits));
    } catch (const std::exception& e) {
        if (!writer) {
            // Nothing of the book could be read: it has no chapters.
            qCWarning(lcEpub) << "book not read:" << e.what();
            return {};
        }
        qCWarning(lcEpub) << "chapter import ended:" << e.what();
        if (dynamic_cast<const AppException*>(&e)) {
            throw;
        }
        throw StateError(kEpubChaptersNotImported);
    }
}

// Runs a call's work on the import's threads and hands its result to the caller's thread, with
// the progress it reported, in the order it happened: every progress call is delivered before the
// end, and so before the caller resumes.
template <class Result>
QCoro::Task<Result> epubOnImportThreads(std::function<Result(const BookImportControl&)> work, BookImportControl control)
{
    auto relay = std::make_shared<EpubImportRelay>();
    struct Outcome {
        Result result {};
        std::exception_ptr error;
    };
    auto outcome = std::make_shared<Outcome>();
    EpubImportRelay* target = relay.get();
    BookImportControl::Progress workerProgress;
    if (const BookImportControl::Progress& progress = control.progress()) {
        workerProgress = [target, progress](
                             int done, int total) { target->post([progress, done, total] { progress(done, total); }); };
    }
    bookImportThreads().start(
        [work = std::move(work), worker = BookImportControl(std::move(workerProgress), control.stop()), outcome,
            target] {
            try {
                outcome->result = work(worker);
            } catch (...) {
                outcome->error = std::current_exception();
            }
            target->post([target] { Q_EMIT target->finished(); });
        });
    // The relay lives in this frame until `finished` arrives, after every progress call.
    co_await qCoro(target, &EpubImportRelay::finished);
    if (outcome->error) {
        std::rethrow_exception(outcome->error);
    }
    co_return std::move(outcome->result);
}

// The covers folder; "" (no cover saved) when there is none.
QCoro::Task<QString> epubCoversFolder(std::shared_ptr<AppPaths> paths)
{
    try {
        QCoro::Task<QString> resolving = paths->covers();
        co_return co_await std::move(resolving);
    } catch (const std::exception& e) {
        qCWarning(lcEpub) << "no covers folder:" << e.what();
    }
    co_return QString();
}

} // namespace

EpubBook LocalEpubParser::readBook(const QString& filePath, const QString& coversFolder, const QString& epubFolder,
    qint64 materialId, const EpubLimits& limits, const BookImportControl& control, const BeforeCover& beforeCover)
{
    std::optional<EpubOpened> book = epubOpen(filePath, limits);
    if (!book) {
        return { epubFallbackMeta(filePath), {} };
    }
    EpubBook read;
    read.meta = epubMetaOf(*book, filePath, coversFolder, beforeCover);
    control.check();
    read.chapters = epubChaptersOf(*book, epubFolder, materialId, limits, control);
    return read;
}

EpubMetaInfo LocalEpubParser::readMetaInfo(
    const QString& filePath, const QString& coversFolder, const EpubLimits& limits)
{
    std::optional<EpubOpened> book = epubOpen(filePath, limits);
    return book ? epubMetaOf(*book, filePath, coversFolder, {}) : epubFallbackMeta(filePath);
}

EpubChapters LocalEpubParser::readChapters(const QString& filePath, const QString& epubFolder, qint64 materialId,
    const EpubLimits& limits, const BookImportControl& control)
{
    std::optional<EpubOpened> book = epubOpen(filePath, limits);
    return book ? epubChaptersOf(*book, epubFolder, materialId, limits, control) : EpubChapters {};
}

QCoro::Task<EpubBook> LocalEpubParser::parseBook(std::shared_ptr<AppPaths> paths, QString filePath, qint64 materialId,
    BookImportControl control, EpubLimits limits, BeforeCover beforeCover)
{
    QCoro::Task<QString> resolving = epubCoversFolder(paths);
    const QString covers = co_await std::move(resolving);
    std::optional<QString> epub;
    try {
        QCoro::Task<QString> resolvingEpub = paths->epub();
        epub = co_await std::move(resolvingEpub);
    } catch (const std::exception& e) {
        // The metadata is read; there is nowhere to write chapters.
        qCWarning(lcEpub) << "no epub folder:" << e.what();
    }
    std::function<EpubBook(const BookImportControl&)> work
        = [filePath, covers, epub, materialId, limits, beforeCover](const BookImportControl& worker) {
              if (!epub) {
                  return EpubBook { readMetaInfo(filePath, covers, limits), {} };
              }
              return readBook(filePath, covers, *epub, materialId, limits, worker, beforeCover);
          };
    QCoro::Task<EpubBook> reading = epubOnImportThreads(std::move(work), std::move(control));
    co_return co_await std::move(reading);
}

QCoro::Task<EpubMetaInfo> LocalEpubParser::parseMetaInfo(
    std::shared_ptr<AppPaths> paths, QString filePath, EpubLimits limits)
{
    QCoro::Task<QString> resolving = epubCoversFolder(paths);
    const QString covers = co_await std::move(resolving);
    QCoro::Task<EpubMetaInfo> work
        = runImportWork([filePath, covers, limits] { return readMetaInfo(filePath, covers, limits); });
    co_return co_await std::move(work);
}

QCoro::Task<EpubChapters> LocalEpubParser::parseChapters(std::shared_ptr<AppPaths> paths, QString filePath,
    qint64 materialId, BookImportControl::Progress progress, EpubLimits limits, BookImportControl::Stop stop)
{
    QString epub;
    try {
        QCoro::Task<QString> resolving = paths->epub();
        epub = co_await std::move(resolving);
    } catch (const std::exception& e) {
        qCWarning(lcEpub) << "no epub folder:" << e.what();
        co_return EpubChapters {};
    }
    std::function<EpubChapters(const BookImportControl&)> work
        = [filePath, epub, materialId, limits](
              const BookImportControl& worker) { return readChapters(filePath, epub, materialId, limits, worker); };
    QCoro::Task<EpubChapters> reading
        = epubOnImportThreads(std::move(work), BookImportControl(std::move(progress), std::move(stop)));
    co_return co_await std::move(reading);
}

} // namespace kestrine

#include "local_epub_parser.moc"
