#pragma once

#include "features/books/data/book_import_control.h"
#include "features/books/data/epub_chapters.h"
#include "features/books/data/epub_encodings.h"
#include "features/books/data/epub_pictures.h"
#include "features/books/data/epub_table_of_contents.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace kestrine {

class EpubArchive;
class TextWork;

// Writes a book's chapters one after another, each page going one way: its HTML is read in the
// encoding it declares (EpubEncodings::decodePage) and parsed once, its pictures are copied beside the
// chapters (EpubPictures: each picture of the book once, every chapter that shows it pointing at the
// one file), and it is converted to markdown with their copies' addresses and written as the next
// chapter file. A page whose text cannot be read (its entry cannot be inflated,
// or its label names the replacement encoding) is left out and named in `unreadable`; the pages
// after it go on. A page with bytes that are no text in its encoding is written with them as U+FFFD
// and named in `partlyUnreadable`. A file that several pages point into (at its sections,
// "about.xhtml#o8") is written once, as the chapter of the first of them.
//
// A chapter's title is its own entry in the table of contents (EpubTableOfContents::lookupTitle), else its
// <title>, else its first heading (both found in the page's tree), else the page's fallback title or
// "第 n 章".
//
// The pages are read, parsed and written one after another on the calling thread, each within
// `workingBytes` (EpubWorkingMemory): a page that does not fit ends the book with an ArgumentError.
// One page at a time on one thread finds the memory of the page before still in the processor's
// caches: parsed on other threads ahead of their turn, the pages took a third more processor time.
class EpubChapterWriter final {
public:
    struct Page {
        // "" for a spine entry without a manifest item: it is passed over.
        QString href;
        // The title when neither the table of contents nor the page gives one; none gives "第 n 章".
        std::optional<QString> fallbackTitle;
        // In the linear reading order of the spine (a translation or a note out of it is not).
        bool linear = true;
    };

    EpubChapterWriter(EpubArchive& archive, const EpubToc& toc, QString opfFolder, QString epubFolder,
        qint64 materialId, qint64 workingBytes);

    // Writes the pages in order, reporting after each; throws what ended the book. Once the
    // control's stop is set it ends with a StateError (BookImportControl::stoppedMessage): before
    // the next page, or within a page's long work (its declared entities, its conversion), which
    // reads it as it goes.
    void writeAll(const std::vector<Page>& pages, const BookImportControl& control);

    // The chapters written so far.
    std::vector<EpubChapter> chapters;
    // The pages left out so far because their text could not be read: each one's title in the table
    // of contents, else its href.
    QStringList unreadable;
    // The pages written so far with bytes that were no text in their encoding (shown as U+FFFD),
    // named the same way.
    QStringList partlyUnreadable;

private:
    // Reads, converts and writes the page stored at `entry` (or leaves it out), its work counted
    // into `work`; what its parse cost of the working memory, 0 for a page passed over.
    qint64 writePage(const Page& page, const QString& entry, TextWork& work);

    EpubArchive& _archive;
    const EpubToc& _toc;
    QString _opfFolder;
    QString _epubFolder;
    qint64 _materialId;
    qint64 _workingBytes;
    // The entries of the pages taken so far.
    QSet<QString> _taken;
    // The pictures copied so far: a picture the book shows on many pages is one file.
    EpubPictures _pictures;
    // The pages being written: a table-of-contents entry for none of them has wrong folders.
    EpubPages _pages;
};

} // namespace kestrine
