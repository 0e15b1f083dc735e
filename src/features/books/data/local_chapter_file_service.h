#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace kestrine {

class AppPaths;

// The chapter files of an imported EPUB book: under the epub folder of the storage root,
// "<material id>/chapter_NNN.md" (markdown, UTF-8) and the images the chapters show in
// "<material id>/images/". The asynchronous operations resolve the storage root of `paths` and do
// their file work on a worker thread; the synchronous "...In" forms do the same below an epub folder that the
// caller resolved (the import, which already runs on a worker).
class LocalChapterFileService final {
public:
    LocalChapterFileService() = delete;

    // "chapter_" and the position padded to at least three digits, then ".md".
    static QString buildChapterFileName(int position);

    static QCoro::Task<QString> getChapterDir(std::shared_ptr<AppPaths> paths, qint64 materialId);
    static QCoro::Task<QString> getChapterImagesDir(std::shared_ptr<AppPaths> paths, qint64 materialId);
    // Writes chapter file `position`, replacing an existing one whole.
    static QCoro::Task<> saveChapterFile(
        std::shared_ptr<AppPaths> paths, qint64 materialId, int position, QString markdown);
    // Writes an image under `fileName` (a plain file name, else an ArgumentError) and answers its full path.
    static QCoro::Task<QString> saveChapterImage(
        std::shared_ptr<AppPaths> paths, qint64 materialId, QByteArray bytes, QString fileName);
    // The file's text; "" when it does not exist. Text that is not UTF-8, or a name that is not a
    // plain file name, fails. The chapter folder is created when missing.
    static QCoro::Task<QString> readChapterFile(std::shared_ptr<AppPaths> paths, qint64 materialId, QString fileName);

    static QString chapterDirIn(const QString& epubFolder, qint64 materialId);
    static QString chapterImagesDirIn(const QString& epubFolder, qint64 materialId);
    // The image folder's path; nothing is made.
    static QString chapterImagesPathIn(const QString& epubFolder, qint64 materialId);
    static void saveChapterFileIn(const QString& epubFolder, qint64 materialId, int position, const QString& markdown);
    static QString saveChapterImageIn(
        const QString& epubFolder, qint64 materialId, const QByteArray& bytes, const QString& fileName);
    // Where an image of that name goes (a name that is not a plain file name throws an ArgumentError),
    // for a writer that streams it there itself once chapterImagesDirIn has made the folder. Nothing
    // is made here: a chapter's pictures are named while it is converted, before earlier chapters are
    // written.
    static QString chapterImagePathIn(const QString& epubFolder, qint64 materialId, const QString& fileName);
    static QString readChapterFileIn(const QString& epubFolder, qint64 materialId, const QString& fileName);
};

} // namespace kestrine
