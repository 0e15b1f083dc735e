#include "features/books/data/local_epub_parser.h"

#include "core/async/run_on_worker.h"
#include "core/errors/app_failure.h"
#include "core/errors/file_system_error.h"
#include "core/storage/app_paths.h"
#include "features/books/data/epub_chapter_writer.h"
#include "features/books/data/epub_package.h"
#include "features/books/data/epub_working_memory.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QThreadPool>

#include <qcoro/qcorosignal.h>

#include <mutex>
#include <stdexcept>

namespace kestrine {

Q_LOGGING_CATEGORY(lcEpub, "kestrine.books.epub", QtWarningMsg)

namespace {

const QString kEpubChaptersNotImported = QStringLiteral("书籍的章节未能导入，已取消导入");
const QString kEpubImportStopped = QStringLiteral("书籍导入已中止");

std::optional<QString> epubSaveCover(
    EpubArchive& archive, const QString& opf, const QString& opfFolder, const QString& coversFolder)
{
    const std::optional<EpubManifestItem> item = EpubPackage::chooseCoverItem(opf);
    if (!item) {
        return std::nullopt;
    }
    const std::optional<QString> entry = EpubPackage::resolveFilePath(archive, opfFolder, item->href);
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

QString LocalEpubParser::stoppedMessage()
{
    return kEpubImportStopped;
}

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

EpubMetaInfo LocalEpubParser::readMetaInfo(
    const QString& filePath, const QString& coversFolder, const EpubLimits& limits)
{
    const EpubMetaInfo fallback { EpubPackage::extractTitleFromFileName(filePath), QString(), std::nullopt };
    try {
        std::unique_ptr<EpubArchive> archive = EpubArchive::openFile(filePath, limits);
        if (!archive) {
            return fallback;
        }
        const std::optional<QString> opfPath = EpubPackage::findOpfPath(*archive);
        if (!opfPath || !archive->contains(*opfPath)) {
            return fallback;
        }
        const QString opf = EpubPackage::readText(*archive, *opfPath);
        EpubMetaInfo info;
        info.title
            = EpubPackage::extractMetaFromOpf(opf, QStringLiteral("dc:title"))
                  .value_or(EpubPackage::extractMetaFromOpf(opf, QStringLiteral("title")).value_or(fallback.title));
        info.author
            = EpubPackage::extractMetaFromOpf(opf, QStringLiteral("dc:creator"))
                  .value_or(EpubPackage::extractMetaFromOpf(opf, QStringLiteral("creator")).value_or(QString()));
        if (!coversFolder.isEmpty()) {
            info.coverPath = epubSaveCover(*archive, opf, EpubPackage::folderOf(*opfPath), coversFolder);
        }
        return info;
    } catch (const ArgumentError&) {
        throw;
    } catch (const std::exception& e) {
        qCWarning(lcEpub) << "metadata not read:" << e.what();
        return fallback;
    }
}

EpubChapters LocalEpubParser::readChapters(const QString& filePath, const QString& epubFolder, qint64 materialId,
    const EpubLimits& limits, const Progress& progress, const Stop& stop)
{
    std::unique_ptr<EpubArchive> archive;
    std::optional<EpubChapterWriter> writer;
    try {
        archive = EpubArchive::openFile(filePath, limits);
        if (!archive) {
            return {};
        }
        const std::optional<QString> opfPath = EpubPackage::findOpfPath(*archive);
        if (!opfPath || !archive->contains(*opfPath)) {
            return {};
        }
        const QString opf = EpubPackage::readText(*archive, *opfPath);
        const QString folder = EpubPackage::folderOf(*opfPath);
        const EpubManifest manifest = EpubPackage::extractManifest(opf);
        const std::vector<EpubSpineItem> spine = EpubPackage::extractSpineItems(opf);
        // A table that cannot be read leaves the chapters their own titles.
        std::optional<QString> unreadableToc;
        const EpubToc toc = EpubPackage::extractToc(*archive, *opfPath, opf, &unreadableToc);
        if (unreadableToc) {
            qCWarning(lcEpub) << "table of contents not read: its text cannot be read";
        }
        // The pages have what the package texts kept for the whole import leaves of the budget.
        qint64 kept = opf.size();
        for (const auto& [key, title] : toc.entries()) {
            kept += key.size() + title.size();
        }
        writer.emplace(*archive, toc, folder, epubFolder, materialId,
            limits.workingBytes - EpubWorkingMemory::kTextCostPerByte * kept);

        std::vector<EpubChapterWriter::Page> pages;
        for (const EpubSpineItem& ref : spine) {
            const EpubManifestItem* item = manifest.find(ref.idref);
            pages.push_back({ item ? item->href : QString(), std::nullopt, ref.linear });
        }
        writer->writeAll(pages, progress, stop);
        if (writer->chapters.empty()) {
            // No spine chapter: every HTML item of the manifest, in manifest order.
            pages.clear();
            for (const auto& [id, item] : manifest.entries()) {
                if (epubIsHtmlHref(item.href)) {
                    pages.push_back({ item.href,
                        EpubPackage::baseNameWithoutExtension(EpubPackage::hrefPath(item.href).value_or(item.href)) });
                }
            }
            writer->writeAll(pages, progress, stop);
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

QCoro::Task<EpubMetaInfo> LocalEpubParser::parseMetaInfo(
    std::shared_ptr<AppPaths> paths, QString filePath, EpubLimits limits)
{
    QString covers;
    try {
        QCoro::Task<QString> resolving = paths->covers();
        covers = co_await std::move(resolving);
    } catch (const std::exception& e) {
        qCWarning(lcEpub) << "no covers folder:" << e.what();
    }
    QCoro::Task<EpubMetaInfo> work
        = runOnWorker([filePath, covers, limits] { return readMetaInfo(filePath, covers, limits); });
    co_return co_await std::move(work);
}

QCoro::Task<EpubChapters> LocalEpubParser::parseChapters(std::shared_ptr<AppPaths> paths, QString filePath,
    qint64 materialId, Progress progress, EpubLimits limits, Stop stop)
{
    QString epub;
    try {
        QCoro::Task<QString> resolving = paths->epub();
        epub = co_await std::move(resolving);
    } catch (const std::exception& e) {
        qCWarning(lcEpub) << "no epub folder:" << e.what();
        co_return EpubChapters {};
    }
    auto relay = std::make_shared<EpubImportRelay>();
    struct Outcome {
        EpubChapters chapters;
        std::exception_ptr error;
    };
    auto outcome = std::make_shared<Outcome>();
    EpubImportRelay* target = relay.get();
    Progress workerProgress;
    if (progress) {
        workerProgress = [target, progress](
                             int done, int total) { target->post([progress, done, total] { progress(done, total); }); };
    }
    QThreadPool::globalInstance()->start([filePath, epub, materialId, limits, workerProgress, stop, outcome, target] {
        try {
            outcome->chapters = readChapters(filePath, epub, materialId, limits, workerProgress, stop);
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
    co_return std::move(outcome->chapters);
}

} // namespace kestrine

#include "local_epub_parser.moc"
