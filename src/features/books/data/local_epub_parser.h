#pragma once

#include "features/books/data/book_import_control.h"
#include "features/books/data/epub_archive.h"
#include "features/books/data/epub_chapters.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kestrine {

class AppPaths;

// What the metadata step finds: the title, the author ("" when the book names none) and the full
// path of the cover image saved into the covers folder.
struct EpubMetaInfo {
    QString title;
    QString author;
    std::optional<QString> coverPath;

    bool operator==(const EpubMetaInfo&) const = default;
};

// A book as its import reads it: its metadata, then its chapters.
struct EpubBook {
    EpubMetaInfo meta;
    EpubChapters chapters;
};

// Reads an EPUB book: its metadata, and its chapters as markdown chapter files with their images
// (LocalChapterFileService). The archive is opened once and its package document read once per
// call, and read from its file as needed; what the import holds in memory at once stays within
// EpubLimits::workingBytes (pictures go to their files a piece at a time), and all the work runs
// on the import's threads (bookImportThreads), which the program's end does not wait for.
//
// The metadata step is forgiving: a file that is not a ZIP, a missing OPF and package texts that
// cannot be read give the fallback metadata. So is the chapter step about what it cannot find
// before the first page: no OPF, no package texts, no chapters. A table of contents that cannot be
// read gives no titles, a missing entry is passed over, and a chapter whose text cannot be read is
// left out, the chapters after it read, and a stray byte in a chapter is read as U+FFFD. Anything
// else that goes wrong once pages are written ends the call with a failure in the learner's words
// (the files written so far stay, for the caller to remove): an archive past a safety cap
// (EpubLimits) or a page past the working memory (an ArgumentError whose message is the sentence to
// show; nothing of the entry over the cap is written), a page that cannot be written, the import
// stopped (BookImportControl).
class LocalEpubParser final {
public:
    LocalEpubParser() = delete;

    // Told the full path a cover of the book will be saved under, before its file is made (an
    // import records it first). Called on the working thread; what it throws ends the call.
    using BeforeCover = std::function<void(const QString& path)>;

    // The covers and chapters go below the storage root of `paths`. `control`'s progress is called
    // on the caller's thread.
    static QCoro::Task<EpubBook> parseBook(std::shared_ptr<AppPaths> paths, QString filePath, qint64 materialId,
        BookImportControl control = {}, EpubLimits limits = {}, BeforeCover beforeCover = {});
    static QCoro::Task<EpubMetaInfo> parseMetaInfo(
        std::shared_ptr<AppPaths> paths, QString filePath, EpubLimits limits = {});
    static QCoro::Task<EpubChapters> parseChapters(std::shared_ptr<AppPaths> paths, QString filePath, qint64 materialId,
        BookImportControl::Progress progress = {}, EpubLimits limits = {}, BookImportControl::Stop stop = {});

    // The same work, synchronous, with the folders already resolved; `control`'s progress is called
    // on the working thread. A covers folder of "" saves no cover.
    static EpubBook readBook(const QString& filePath, const QString& coversFolder, const QString& epubFolder,
        qint64 materialId, const EpubLimits& limits, const BookImportControl& control = {},
        const BeforeCover& beforeCover = {});
    static EpubMetaInfo readMetaInfo(const QString& filePath, const QString& coversFolder, const EpubLimits& limits);
    static EpubChapters readChapters(const QString& filePath, const QString& epubFolder, qint64 materialId,
        const EpubLimits& limits, const BookImportControl& control = {});

    // The extension a saved cover gets from its href: "." and 1 to 5 ASCII letters or digits, else ".jpg".
    static QString coverExtension(const QString& href);
};

} // namespace kestrine
