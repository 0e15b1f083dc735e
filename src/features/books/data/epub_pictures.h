#pragma once

#include <QHash>
#include <QString>

#include <vector>

namespace kestrine {

class EpubArchive;
class HtmlNode;

// The pictures of a book's pages, copied beside its chapters before each page is converted, so
// that a page goes one way: from the archive to its tree, its markdown and its chapter file. Each
// picture of the book is copied once, by its entry in the archive however a page names it: every
// chapter that shows it points at the one file (a 62-chapter book showing one SVG rule on every
// page once left 150 copies of it). A page's pictures are its `img` elements and SVG `image`s
// (HtmlMarkdownWriter::pictureAttribute); those with a web or data address, or naming no entry of
// the book, are not copied.
class EpubPictures final {
public:
    // What a page's pictures are written with: for each address as the page writes it that names a
    // copied picture, the address of the copy in its chapter file (encodeMdPath of its path).
    using Names = QHash<QString, QString>;

    EpubPictures(EpubArchive& archive, QString epubFolder, qint64 materialId);

    // Copies the pictures of the page at `pageEntry` that no page before copied, straight from the
    // archive to their files, and gives the page's names. A picture that cannot be copied (its entry
    // damaged, its file not written) is named by none, so its chapter keeps the page's own address
    // for it (BookPageConverter::isBookPicture), and the page's other pictures are copied all
    // the same. Throws what ends the import: an entry past a cap (ArgumentError), no memory left.
    Names copy(const std::vector<const HtmlNode*>& pictures, const QString& pageEntry);

    // A new name for a picture: time in microseconds, "_", a counter of the run and the picture's
    // extension when it is a known image type, else ".img".
    static QString uniqueImageName(const QString& imagePath);
    // The path as an ECMAScript URI component with its "/" left readable: how chapter files point at
    // pictures.
    static QString encodeMdPath(const QString& path);

private:
    EpubArchive& _archive;
    QString _epubFolder;
    qint64 _materialId;
    // The pictures copied so far, by their entries: the file each was copied to.
    QHash<QString, QString> _copies;
};

} // namespace kestrine
