#pragma once

#include "features/books/data/epub_package.h"
#include "features/books/data/local_epub_parser.h"

#include <QString>

#include <optional>
#include <vector>

namespace kestrine {

class EpubArchive;

// Writes a book's chapters one after another: each page's HTML is read strictly as UTF-8, its
// pictures are saved beside the chapters, it is converted to markdown and written as the next
// chapter file. The parses of the next pages run on other threads meanwhile, but everything a
// page does to the disk or the result happens in order: a page that fails (not UTF-8, a read error)
// ends the book after the pages before it, exactly as if they were read one by one.
class EpubChapterWriter final {
public:
    struct Page {
        // "" for a spine entry without a manifest item: it is passed over.
        QString href;
        // The title when neither the table of contents nor the page gives one; none gives "第 n 章".
        std::optional<QString> fallbackTitle;
    };

    EpubChapterWriter(
        EpubArchive& archive, const EpubToc& toc, QString opfFolder, QString epubFolder, qint64 materialId);

    // Writes the pages in order, reporting after each; throws what ended the book.
    void writeAll(const std::vector<Page>& pages, const LocalEpubParser::Progress& progress);

    // The chapters written so far.
    std::vector<EpubChapter> chapters;

private:
    struct Prepared;
    Prepared prepare(const Page& page);
    void finish(Prepared& prepared);

    EpubArchive& _archive;
    const EpubToc& _toc;
    QString _opfFolder;
    QString _epubFolder;
    qint64 _materialId;
};

} // namespace kestrine
