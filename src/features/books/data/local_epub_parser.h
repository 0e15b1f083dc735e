#pragma once

#include "features/books/data/epub_archive.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <atomic>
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

// One chapter written by the import: its position from 1 (also its sort order and the number in
// its file name) and its title.
struct EpubChapter {
    int position = 0;
    QString title;

    bool operator==(const EpubChapter&) const = default;
};

// What the chapter step gives: the chapters written, the pages left out because their text could not
// be read (damaged in the archive, or labelled with an encoding that lets nothing be read), each named
// by its title in the table of contents or else its path in the book, the table of contents when its
// text could not be read (the chapters then have their own titles), and the chapters written with
// bytes that were no text in their encoding (shown as U+FFFD, as a reading system shows them).
struct EpubChapters {
    std::vector<EpubChapter> chapters;
    QStringList unreadable;
    // The table of contents' path in the book.
    std::optional<QString> unreadableToc;
    QStringList partlyUnreadable;

    // Whether anything of the book could not be read.
    bool skippedAny() const
    {
        return !unreadable.isEmpty() || unreadableToc.has_value() || !partlyUnreadable.isEmpty();
    }
};

// Reads an EPUB book: its metadata, and its chapters as markdown chapter files with their images
// (LocalChapterFileService). The archive is opened once per call and read from its file as needed;
// what the import holds in memory at once stays within EpubLimits::workingBytes (pictures go to
// their files a piece at a time), and all the work runs on a worker thread.
//
// The metadata step is forgiving: a file that is not a ZIP, a missing OPF and package texts that
// cannot be read give the fallback metadata. So is the chapter step about what it cannot find
// before the first page: no OPF, no package texts, no chapters. A table of contents that cannot be
// read gives no titles, a missing entry is passed over, and a chapter whose text cannot be read is
// left out, the chapters after it read, and a stray byte in a chapter is read as U+FFFD. Anything else that goes wrong
// once pages are written ends the call with a failure in the learner's words (the files written so far stay, for the
// caller to remove): an archive past a safety cap (EpubLimits) or a page past the working memory (an ArgumentError
// whose message is the sentence to show; nothing of the entry over the cap is written), a page that cannot be written,
// the import stopped.
class LocalEpubParser final {
public:
    LocalEpubParser() = delete;

    // Called on the caller's thread after each spine (or fallback) item: chapters done of total.
    using Progress = std::function<void(int done, int total)>;
    // Set from any thread to end a chapter step before its next page (a StateError with
    // stoppedMessage()).
    using Stop = std::shared_ptr<std::atomic<bool>>;
    static QString stoppedMessage();

    // The covers and chapters go below the storage root of `paths`.
    static QCoro::Task<EpubMetaInfo> parseMetaInfo(
        std::shared_ptr<AppPaths> paths, QString filePath, EpubLimits limits = {});
    static QCoro::Task<EpubChapters> parseChapters(std::shared_ptr<AppPaths> paths, QString filePath, qint64 materialId,
        Progress progress = {}, EpubLimits limits = {}, Stop stop = {});

    // The same work, synchronous, with the folders already resolved; `progress` is called on the
    // working thread.
    static EpubMetaInfo readMetaInfo(const QString& filePath, const QString& coversFolder, const EpubLimits& limits);
    static EpubChapters readChapters(const QString& filePath, const QString& epubFolder, qint64 materialId,
        const EpubLimits& limits, const Progress& progress = {}, const Stop& stop = {});

    // The extension a saved cover gets from its href: "." and 1 to 5 ASCII letters or digits, else ".jpg".
    static QString coverExtension(const QString& href);
};

} // namespace kestrine
