#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace kestrine {

class AppPaths;

// The chapter files of an imported EPUB book: under the epub folder of the storage root,
// "<material id>/chapter_NNN.md" (markdown, UTF-8) and the images the chapters show in
// "<material id>/images/". The reading for a screen (readChapterFile) resolves the storage root
// of `paths` and does its file work on a worker thread; the synchronous "...In" forms work below an
// epub folder that the caller resolved (the import, which already runs on a worker).
class LocalChapterFileService final {
public:
    LocalChapterFileService() = delete;

    // "chapter_" and the position padded to at least three digits, then ".md".
    static QString buildChapterFileName(int position);

    // The file's text; "" when it does not exist. Text that is not UTF-8, or a name that is not a
    // plain file name, fails. The chapter folder is created when missing.
    static QCoro::Task<QString> readChapterFile(std::shared_ptr<AppPaths> paths, qint64 materialId, QString fileName);

    static QString chapterDirIn(const QString& epubFolder, qint64 materialId);
    static QString chapterImagesDirIn(const QString& epubFolder, qint64 materialId);
    // The image folder's path; nothing is made.
    static QString chapterImagesPathIn(const QString& epubFolder, qint64 materialId);
    // Writes chapter file `position`, replacing an existing one whole.
    static void saveChapterFileIn(const QString& epubFolder, qint64 materialId, int position, const QString& markdown);
    // Where an image of that name goes (a name that is not a plain file name throws an ArgumentError),
    // for a writer that streams it there itself once chapterImagesDirIn has made the folder. Nothing
    // is made here: a chapter's pictures are named while it is converted, before earlier chapters are
    // written.
    static QString chapterImagePathIn(const QString& epubFolder, qint64 materialId, const QString& fileName);
    static QString readChapterFileIn(const QString& epubFolder, qint64 materialId, const QString& fileName);
};

} // namespace kestrine
