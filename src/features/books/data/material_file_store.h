#pragma once

#include "core/storage/stores.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace kestrine {

// The files of local materials: book copies in the books folder, cover copies in the covers folder
// and the chapter folders of EPUB books in the epub folder. Blocking; the material store runs these
// on a worker. Every path that comes from a row or from the service is touched only once
// `AppPaths::isInsideFolder` has placed it in the folder it belongs in.
class MaterialFileStore final {
public:
    MaterialFileStore() = delete;

    // What a copy is named: `Stores::bookCopy` in the books folder, `Stores::coverCopy` in the covers.
    using CopyName = FileStore<StoreScope::accountByRow, qint64, QString>;

    // Copies `source` into `folder` as "<ms>_<the source's own name>" and answers the copy's full path.
    // When that name is taken, the next free millisecond is used, so no other material's file is
    // ever replaced. Fails with a FileSystemError (missing source, unwritable folder), leaving no copy.
    static QString copyInto(const CopyName& copy, const QString& source, const QString& folder, qint64 nowMs);
    // The name copyInto gives, made as an empty file: "<ms>_<the source's own name>" in `folder`, the
    // first millisecond from `nowMs` on that no file (or link) has. `beforeMade` is told the name
    // before the file is made (an import records it first). Names are chosen and made under one
    // lock, so no two copies of this process take one name. Fails with a FileSystemError (missing
    // source, unwritable folder) or what `beforeMade` throws.
    static QString claimName(const CopyName& copy, const QString& source, const QString& folder, qint64 nowMs,
        const std::function<void(const QString&)>& beforeMade = {});
    // Copies `source` over the file claimName made, a piece at a time straight under its own name: a
    // copy ended midway is the file a record names (an import's), never a stray temporary one.
    static void copyOver(const QString& source, const QString& target);

    // Removes `path` when it is a file inside `folder`; a path outside it, or one that names nothing,
    // is left alone (false). A file that cannot be removed fails with a FileSystemError.
    static bool removeFileInside(const QString& path, const QString& folder);
    // Removes the material's chapter folder ("<epub folder>/<id>") with everything in it, when it is
    // a real folder inside the epub folder. Links inside it are removed, never followed.
    static bool removeChapterFolder(const QString& epubFolder, qint64 materialId);

    // The record of a book import under way, in its chapter folder ("<epub folder>/<id>/.importing"):
    // the files it made outside that folder (its book copy, its covers), one a line. An import writes
    // it before anything else of the book and removes it once the book is stored; one left behind
    // (the program ended mid-import) names what the next start removes.
    static void writeImportRecord(const QString& epubFolder, qint64 materialId, const QStringList& files);
    static void removeImportRecord(const QString& epubFolder, qint64 materialId);
    // The chapter folders that hold a record, each with the files it names.
    static std::vector<std::pair<qint64, QStringList>> importRecords(const QString& epubFolder);
    // Removes what an import's record names (each file only inside the books or the covers folder)
    // and then the chapter folder with the record: the files of an import that did not store its book.
    static void removeImport(const QString& epubFolder, const QString& booksFolder, const QString& coversFolder,
        qint64 materialId, const QStringList& files);
    // The files the record of that import names; none when it has no record.
    static QStringList importRecord(const QString& epubFolder, qint64 materialId);

    // Whether the material's chapter folder holds chapter files.
    static bool hasChapterFiles(const QString& epubFolder, qint64 materialId);

    // A cover path that may be read: a file inside the covers folder, else none.
    static std::optional<QString> readableCover(const QString& path, const QString& coversFolder);
    // A material's copy of its file that may be read: a file inside the books folder, else none.
    static std::optional<QString> readableBookCopy(const QString& path, const QString& booksFolder);
    // A chapter picture that may be read: a file inside "<epub folder>/<id>/images", else none.
    static std::optional<QString> readableChapterImage(
        const QString& path, const QString& epubFolder, qint64 materialId);
};

} // namespace kestrine
