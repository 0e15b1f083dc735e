/*
 * Builds two EPUB files from generators with fixed seeds, so that repeated runs of one build get
 * the same books. Each builder adds content files to a test::EpubBuilder and collects beside them
 * the manifest tags, the spine ids and the (label, href) points. The navigation and package
 * documents are made from these lists, so they come after the last page. One generator feeds a
 * whole book: a draw added or removed changes the text after it. The templates paste strings in
 * without escaping, so callers pass text that is already valid XHTML.
 */
#pragma once

// Books in the shapes learners import most, for bench_epub_import: a novel as common EPUB 3
// producers write one, and a reference manual as Sphinx writes one. Their words come from
// bench_prose.h; their markup, its density and the non-ASCII characters in it (curly quotes,
// dashes, the "¶" of every heading's link) follow the real books'.

#include "bench_prose.h"
#include "books/epub_builder.h"

#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace kestrine::bench {

// The beginning of an EPUB 3 content document, titled.
inline QString benchXhtmlHead(const QString& title, const QString& stylesheets)
{
    // Stops after the closed head: the caller appends the body and closes the html element. Both
    // strings go in by one arg() call, so a percent sign in the title is not taken for a place
    // marker.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE html>\n<html "
                          "xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:epub=\"http://www.idpf.org/2007/ops\" "
                          "lang=\"en\" xml:lang=\"en\">\n<head>\n<meta charset=\"utf-8\" />\n<title>%1</title>\n%2"
                          "</head>\n")
        .arg(title, stylesheets);
}

// An EPUB 3 package document: `manifest` holds whole <item .../> tags, `spine` the idrefs in order.
inline QString benchOpf3(const QString& metadata, const QStringList& manifest, const QStringList& spine,
    const QString& spineAttributes = QString())
{
    // The join supplies the tag ends and starts between ids, the strings around it the first start
    // and the last end. An empty spine would still give one itemref with an empty idref, so pass
    // at least one id. spineAttributes lands right behind the tag name and must begin with a
    // space. The metadata must hold an identifier with the id uid, which the package element
    // names.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package xmlns=\"http://www.idpf.org/2007/opf\" "
                          "version=\"3.0\" unique-identifier=\"uid\">\n<metadata "
                          "xmlns:dc=\"http://purl.org/dc/elements/1.1/\">%1</metadata>\n<manifest>\n%2</manifest>\n"
                          "<spine%3>\n%4</spine>\n</package>\n")
        .arg(metadata, manifest.join(QLatin1Char('\n')) + QLatin1Char('\n'), spineAttributes,
            QStringLiteral("<itemref idref=\"") + spine.join(QStringLiteral("\"/>\n<itemref idref=\""))
                + QStringLiteral("\"/>\n"));
}

// An EPUB 3 navigation document listing (label, href) pairs, each with its sublist.
inline QString benchNavDocument(
    const std::vector<std::pair<QString, QString>>& points, const std::vector<QStringList>& sublists = {})
{
    QString list;
    for (size_t i = 0; i < points.size(); ++i) {
        list += QStringLiteral("<li><a href=\"%1\">%2</a>").arg(points[i].second, points[i].first);
        // sublists runs parallel to points and may be shorter: a point past its end or with an
        // empty list gets no nested list. Its strings must be whole li elements.
        if (i < sublists.size() && !sublists[i].isEmpty()) {
            list += QStringLiteral("<ol>") + sublists[i].join(QString()) + QStringLiteral("</ol>");
        }
        list += QStringLiteral("</li>\n");
    }
    return benchXhtmlHead(QStringLiteral("Contents"), QString())
        + QStringLiteral("<body>\n<nav epub:type=\"toc\" id=\"toc\">\n<h1>Contents</h1>\n<ol>\n%1</ol>\n</nav>\n"
                         "</body>\n</html>\n")
              .arg(list);
}

// A picture of `bytes` bytes that does not compress, as photographs and drawings do not.
inline QByteArray benchPicture(QRandomGenerator& random, qsizetype bytes)
{
    QByteArray picture(bytes, Qt::Uninitialized);
    // fillRange() writes whole 32-bit words, so the size must be a multiple of four, or up to
    // three bytes at the end stay uninitialized. The novel's cover of 240 * 1024 bytes takes
    // 61,440 words.
    random.fillRange(reinterpret_cast<quint32*>(picture.data()), picture.size() / 4);
    return picture;
}

// A novel as EPUB 3 producers write one: a cover page showing the cover picture, a title page, 65
// chapters of about 3 000 words of plain prose (paragraphs of narration and of dialogue in curly
// quotes, with apostrophes, dashes and a few words in italics, a scene break now and then), each
// chapter a section with its number and title as its heading, and the EPUB 3 navigation document.
inline QString benchBuildNovel(const QString& folder, int chapters = 65)
{
    // The draws follow the order of the book, so a smaller chapters value gives the same first
    // chapters and only stops earlier.
    QRandomGenerator random(1813);
    test::EpubBuilder book;
    book.withContainer(QStringLiteral("OEBPS/content.opf"));
    // Relative to the text folder, where the pages that link it lie. The hrefs in the manifest and
    // the navigation document are relative to OEBPS, where those two lie.
    const QString css = QStringLiteral("<link rel=\"stylesheet\" type=\"text/css\" href=\"../css/novel.css\" />\n");
    QStringList manifest {
        test::EpubBuilder::item(QStringLiteral("nav"), QStringLiteral("nav.xhtml"),
            QStringLiteral("application/xhtml+xml"), QStringLiteral(" properties=\"nav\"")),
        test::EpubBuilder::item(QStringLiteral("cover-image"), QStringLiteral("images/cover.jpg"),
            QStringLiteral("image/jpeg"), QStringLiteral(" properties=\"cover-image\"")),
        test::EpubBuilder::item(QStringLiteral("css"), QStringLiteral("css/novel.css"), QStringLiteral("text/css")),
        test::EpubBuilder::item(QStringLiteral("cover"), QStringLiteral("text/cover.xhtml")),
        test::EpubBuilder::item(QStringLiteral("titlepage"), QStringLiteral("text/titlepage.xhtml")),
    };
    QStringList spine { QStringLiteral("cover"), QStringLiteral("titlepage") };
    std::vector<std::pair<QString, QString>> points { { QStringLiteral("Cover"), QStringLiteral("text/cover.xhtml") },
        { QStringLiteral("Title Page"), QStringLiteral("text/titlepage.xhtml") } };
    book.add(QStringLiteral("OEBPS/images/cover.jpg"), benchPicture(random, 240 * 1024), false);
    book.addText(QStringLiteral("OEBPS/css/novel.css"),
        QStringLiteral("p { text-indent: 1em; margin: 0; }\nh2 { text-align: center; }\n"));
    book.addText(QStringLiteral("OEBPS/text/cover.xhtml"),
        benchXhtmlHead(QStringLiteral("Cover"), css)
            + QStringLiteral("<body epub:type=\"cover\">\n<section epub:type=\"cover\">\n<img "
                             "src=\"../images/cover.jpg\" alt=\"Cover\" />\n</section>\n</body>\n</html>\n"));
    book.addText(QStringLiteral("OEBPS/text/titlepage.xhtml"),
        benchXhtmlHead(QStringLiteral("Title Page"), css)
            + QStringLiteral("<body epub:type=\"frontmatter\">\n<section epub:type=\"titlepage\">\n<h1>The Harbour "
                             "Road</h1>\n<p class=\"author\">A. N. Author</p>\n</section>\n</body>\n</html>\n"));
    // Sentences of narration, a word or two now and then in italics, and dialogue in curly quotes.
    const auto sentence = [&random](int words) {
        // The closing punctuation is left to the caller. text[0] needs a character, so words must
        // be at least 1; the smallest count passed here is 2, for a chapter title.
        QString text = benchProse(random, words);
        text[0] = text[0].toUpper();
        return text;
    };
    const auto narration = [&]() {
        QString text;
        const int sentences = int(random.bounded(3, 7));
        for (int s = 0; s < sentences; ++s) {
            if (s > 0) {
                text += QLatin1Char(' ');
            }
            // One sentence in twelve gets italics, and one in six of the rest a dash, about 15
            // percent of the total (11/12 * 1/6). The others have 8 to 21 words, as the upper
            // bound of bounded() is exclusive.
            if (random.bounded(12) == 0) {
                text += sentence(6) + QStringLiteral(" <i>") + benchProse(random, 2) + QStringLiteral("</i> ")
                    + benchProse(random, 8) + QLatin1Char('.');
            } else if (random.bounded(6) == 0) {
                // The dash joins two words without a space, so the count by spaces in the chapter
                // loop takes these 9 + 7 words for 15.
                text += sentence(9) + QString::fromUtf8("\u2014") + benchProse(random, 7) + QLatin1Char('.');
            } else {
                text += sentence(int(random.bounded(8, 22))) + QLatin1Char('.');
            }
        }
        return text;
    };
    const auto dialogue = [&]() {
        // C++ leaves open which of the two arguments is drawn first, so another compiler may make
        // a different book from the same seed.
        return QString::fromUtf8("\u201C%1,\u201D she said. \u201CIt\u2019s %2, isn\u2019t it?\u201D")
            .arg(sentence(int(random.bounded(4, 12))), benchProse(random, int(random.bounded(3, 9))));
    };
    for (int i = 1; i <= chapters; ++i) {
        const QString title = sentence(int(random.bounded(2, 5)));
        QString body = QStringLiteral("<body epub:type=\"bodymatter z3998:fiction\">\n<section id=\"chapter-%1\" "
                                      "epub:type=\"chapter\">\n<h2><span epub:type=\"label\">Chapter</span> <span "
                                      "epub:type=\"ordinal\">%1</span><br />\n%2</h2>\n")
                           .arg(i)
                           .arg(title);
        int words = 0;
        // The limit is checked before each paragraph, so a chapter ends on a whole one and may run
        // over: 2,999 counted words and a last paragraph of 126 (6 sentences of 21) make 3,125 at
        // most.
        for (int p = 0; words < 3000; ++p) {
            // p starts at 0, so the breaks come before p = 17, 34 and so on, not at the top of a
            // chapter.
            if (p > 0 && p % 17 == 0) {
                body += QStringLiteral("<hr class=\"scene-break\" />\n");
            }
            const QString paragraph = random.bounded(3) == 0 ? dialogue() : narration();
            // Words are counted as spaces plus one. The italic tags hold no spaces and add
            // nothing: a sentence of 6 + 2 + 8 words has 15 spaces and counts as 16.
            words += int(paragraph.count(QLatin1Char(' '))) + 1;
            body += (p == 0 ? QStringLiteral("<p class=\"first\">") : QStringLiteral("<p>")) + paragraph
                + QStringLiteral("</p>\n");
        }
        body += QStringLiteral("</section>\n</body>\n</html>\n");
        // One href serves the manifest and the navigation document, and the file is stored under
        // it with OEBPS in front, as hrefs count from the package document's folder. The id must
        // be the same string in manifest and spine.
        const QString href = QStringLiteral("text/chapter-%1.xhtml").arg(i);
        manifest.append(test::EpubBuilder::item(QStringLiteral("chapter-%1").arg(i), href));
        spine.append(QStringLiteral("chapter-%1").arg(i));
        points.emplace_back(QStringLiteral("Chapter %1: %2").arg(i).arg(title), href);
        book.addText(QStringLiteral("OEBPS/") + href, benchXhtmlHead(title, css) + body);
    }
    book.addText(QStringLiteral("OEBPS/nav.xhtml"), benchNavDocument(points));
    // The cover is marked twice: by the cover-image property in the manifest, as EPUB 3 has it,
    // and by this older meta tag, whose content must equal the manifest id of the picture.
    book.addText(QStringLiteral("OEBPS/content.opf"),
        benchOpf3(QStringLiteral("<dc:identifier id=\"uid\">urn:uuid:bench-novel</dc:identifier><dc:title>The "
                                 "Harbour Road</dc:title><dc:creator>A. N. Author</dc:creator><dc:language>en</dc:"
                                 "language><meta name=\"cover\" content=\"cover-image\"/>"),
            manifest, spine));
    const QString path = folder + QStringLiteral("/novel.epub");
    book.writeTo(path);
    return path;
}

// A reference manual as Sphinx writes one (a library reference): an index page whose toctree lists
// every page and its sections, and pages of nested sections (most of 10 to 60 KB, every tenth of
// several hundred) whose headings end in a "¶" link, prose
// whose names are code spans of <span class="pre"> and whose references are links holding a code
// span or a <span class="std std-ref">, descriptions of functions (<dl class="py
// function"> with a signature of spans in its <dt>, a field list of parameters in its <dd>),
// admonitions, version notes, highlighted examples (<div class="highlight"><pre> with a span for
// each token) and tables of options; an NCX and a navigation document; two pictures.
inline QString benchBuildReferenceBook(const QString& folder, int pages = 150)
{
    // prose() draws link targets from 1 to pages, so another value of pages changes the links on
    // the same pages; a shorter book is not a plain beginning of a longer one.
    QRandomGenerator random(1991);
    test::EpubBuilder book;
    // The package document lies at the root, so the manifest hrefs are also the paths in the
    // archive, while pages in lib reach other folders through a parent step.
    book.withContainer(QStringLiteral("content.opf"));
    const QString css
        = QStringLiteral("<link rel=\"stylesheet\" type=\"text/css\" href=\"../_static/pygments.css\" />\n<link "
                         "rel=\"stylesheet\" type=\"text/css\" href=\"../_static/epub.css\" />\n");
    QStringList manifest {
        test::EpubBuilder::item(
            QStringLiteral("ncx"), QStringLiteral("toc.ncx"), QStringLiteral("application/x-dtbncx+xml")),
        test::EpubBuilder::item(QStringLiteral("nav"), QStringLiteral("nav.xhtml"),
            QStringLiteral("application/xhtml+xml"), QStringLiteral(" properties=\"nav\"")),
        test::EpubBuilder::item(QStringLiteral("index"), QStringLiteral("index.xhtml")),
    };
    QStringList spine { QStringLiteral("index") };
    std::vector<std::pair<QString, QString>> points { { QStringLiteral("Library Reference"),
        QStringLiteral("index.xhtml") } };
    // The figure code below takes diagram page / 75: page 75 shows 1 and page 150 shows 2. A book
    // of 225 pages or more would need a third picture here.
    for (int i = 1; i <= 2; ++i) {
        manifest.append(test::EpubBuilder::item(QStringLiteral("img%1").arg(i),
            QStringLiteral("_images/diagram%1.png").arg(i), QStringLiteral("image/png")));
        book.add(QStringLiteral("_images/diagram%1.png").arg(i), benchPicture(random, 40 * 1024), false);
    }
    const auto name = [&random]() {
        QString word = benchProse(random, 1);
        return word == QLatin1String("I") ? QStringLiteral("item") : word;
    };
    const auto code = [](const QString& text) {
        return QStringLiteral("<code class=\"docutils literal notranslate\"><span class=\"pre\">%1</span></code>")
            .arg(text);
    };
    const auto headerlink = [](const QString& id, const char* what) {
        return QString::fromUtf8("<a class=\"headerlink\" href=\"#%1\" title=\"Permalink to this %2\">\u00B6</a>")
            .arg(id, QLatin1String(what));
    };
    // A paragraph of prose with names as code, references to other pages and sections, and a mark.
    int page = 0;
    // A sentence has 6 to 15 words, perhaps a mark, and 3 to 9 more. Draws 4 and 5 fall to
    // default, so about a third stay plain. page is captured by reference, so the lambda sees its
    // value at the time of the call.
    const auto prose = [&](int sentences) {
        QString text;
        for (int s = 0; s < sentences; ++s) {
            text += benchProse(random, int(random.bounded(6, 16)));
            switch (random.bounded(6)) {
            case 0:
                text += QStringLiteral(" ") + code(name() + QStringLiteral("()"));
                break;
            case 1:
                text += QStringLiteral(" <a class=\"reference internal\" href=\"p%1.xhtml#%2\" title=\"%2\"><code "
                                       "class=\"xref py py-func docutils literal notranslate\"><span "
                                       "class=\"pre\">%2()</span></code></a>")
                            .arg(random.bounded(1, pages + 1))
                            .arg(name());
                break;
            case 2:
                // Leads to the first section of the page being built, s12-1 on page 12.
                text += QStringLiteral(" (see <a class=\"reference internal\" href=\"#s%1-1\"><span class=\"std "
                                       "std-ref\">%2</span></a>)")
                            .arg(page)
                            .arg(benchProse(random, 3));
                break;
            case 3:
                text += QStringLiteral(" <em>%1</em>").arg(benchProse(random, 2));
                break;
            default:
                break;
            }
            text += QStringLiteral(" ") + benchProse(random, int(random.bounded(3, 10))) + QStringLiteral(". ");
        }
        return QStringLiteral("<p>") + text.trimmed() + QStringLiteral("</p>\n");
    };
    const auto parameter = [&](const QString& param, bool withDefault) {
        QString text = QStringLiteral("<em class=\"sig-param\"><span class=\"n\"><span class=\"pre\">%1</span></span>")
                           .arg(param);
        if (withDefault) {
            text += QStringLiteral("<span class=\"o\"><span class=\"pre\">=</span></span><span "
                                   "class=\"default_value\"><span class=\"pre\">None</span></span>");
        }
        return text + QStringLiteral("</em>");
    };
    // A function described: its signature in spans, what it does, its parameters and a version note.
    const auto function = [&](const QString& module) {
        const QString described = name();
        const QString id = module + QLatin1Char('.') + described;
        QStringList params;
        const int count = int(random.bounded(1, 4));
        for (int k = 0; k < count; ++k) {
            // Python allows no parameter without a default after one that has it, so only the
            // first goes without: a count of 3 gives one bare name and two with None.
            params.append(parameter(name(), k > 0));
        }
        // The dd opened here stays open for the description, the parameters and the version note;
        // the return closes it and the outer dl.
        QString text = QStringLiteral("<dl class=\"py function\">\n<dt class=\"sig sig-object py\" id=\"%1\">\n<span "
                                      "class=\"sig-prename descclassname\"><span class=\"pre\">%2.</span></span><span "
                                      "class=\"sig-name descname\"><span class=\"pre\">%3</span></span><span "
                                      "class=\"sig-paren\">(</span>%4<span class=\"sig-paren\">)</span>")
                           .arg(id, module, described, params.join(QStringLiteral(", ")))
            + headerlink(id, "definition") + QStringLiteral("<br />\n</dt>\n<dd>") + prose(3);
        text += QStringLiteral("<dl class=\"field-list simple\">\n<dt class=\"field-odd\">Parameters<span "
                               "class=\"colon\">:</span></dt>\n<dd class=\"field-odd\"><ul class=\"simple\">\n");
        for (int k = 0; k < count; ++k) {
            // The names are new draws, so only their number agrees with the signature.
            text += QString::fromUtf8("<li><p><strong>%1</strong> (<em>%2</em>) \u2013 %3.</p></li>\n")
                        .arg(name(), name(), benchProse(random, 10));
        }
        text += QStringLiteral("</ul>\n</dd>\n</dl>\n");
        if (random.bounded(3) == 0) {
            text += QStringLiteral("<div class=\"versionchanged\">\n<p><span class=\"versionmodified changed\">Changed "
                                   "in version 3.%1: </span>%2.</p>\n</div>\n")
                        .arg(random.bounded(2, 13))
                        .arg(benchProse(random, 12));
        }
        return text + QStringLiteral("</dd></dl>\n\n");
    };
    // An example as Pygments highlights it: a span for each token.
    const auto example = [&]() {
        QString text = QStringLiteral("<div class=\"highlight-python3 notranslate\"><div "
                                      "class=\"highlight\"><pre><span></span>");
        const int lines = int(random.bounded(3, 8));
        for (int l = 0; l < lines; ++l) {
            // The first arg() fills places 1 to 4 at once, the next two fill 5 and 6, so their
            // order must follow the numbers. Each round adds a call and its output, 6 to 14 lines
            // in all.
            text += QStringLiteral("<span class=\"gp\">&gt;&gt;&gt; </span><span class=\"n\">%1</span> <span "
                                   "class=\"o\">=</span> <span class=\"n\">%2</span><span class=\"o\">.</span><span "
                                   "class=\"n\">%3</span><span class=\"p\">(</span><span class=\"s2\">&quot;%4&quot;"
                                   "</span><span class=\"p\">,</span> <span class=\"mi\">%5</span><span "
                                   "class=\"p\">)</span>\n<span class=\"go\">%6</span>\n")
                        .arg(name(), name(), name(), benchProse(random, 2))
                        .arg(random.bounded(100))
                        .arg(benchProse(random, 3));
        }
        return text + QStringLiteral("</pre></div>\n</div>\n");
    };
    const auto admonition = [&]() {
        static const char* const kinds[][2]
            = { { "note", "Note" }, { "seealso", "See also" }, { "warning", "Warning" } };
        // The bound must equal the number of rows in kinds.
        const auto& kind = kinds[random.bounded(3)];
        return QStringLiteral("<div class=\"admonition %1\">\n<p class=\"admonition-title\">%2</p>\n")
                   .arg(QLatin1String(kind[0]), QLatin1String(kind[1]))
            + prose(2) + QStringLiteral("</div>\n");
    };
    const auto options = [&]() {
        QString text = QStringLiteral("<table class=\"docutils align-default\">\n<thead>\n<tr class=\"row-odd\"><th "
                                      "class=\"head\"><p>Option</p></th>\n<th class=\"head\"><p>Meaning</p></th>\n"
                                      "</tr>\n</thead>\n<tbody>\n");
        for (int r = 0; r < 5; ++r) {
            // The header is the first, odd row, so the body begins with even: r = 0 gives
            // row-even, r = 1 row-odd.
            text += QStringLiteral("<tr class=\"row-%1\"><td><p>%2</p></td>\n<td><p>%3</p></td>\n</tr>\n")
                        .arg(r % 2 ? QStringLiteral("odd") : QStringLiteral("even"),
                            code(QStringLiteral("'") + name() + QStringLiteral("'")), benchProse(random, 9));
        }
        return text + QStringLiteral("</tbody>\n</table>\n");
    };
    QString toctree;
    // The loop must drive the outer page, not declare its own, since prose() builds section links
    // from that variable. A loop variable of its own would leave them at page 0.
    for (page = 1; page <= pages; ++page) {
        const QString module = name() + name();
        const QString title = QStringLiteral("<code class=\"xref py py-mod docutils literal notranslate\"><span "
                                             "class=\"pre\">%1</span></code> \u2014 %2")
                                  .arg(module, benchProse(random, 4));
        // The title with markup goes into the heading and the index; this one goes where tags do
        // not belong, the head title and the contents labels. Each draws its own words after the
        // dash.
        const QString plainTitle = module + QString::fromUtf8(" \u2014 ") + benchProse(random, 3);
        // Three div elements and the page's section open here and close after the loop over
        // sections. The span takes number 0, leaving 1 and up to the sections.
        QString body = QStringLiteral("<body>\n<div class=\"document\">\n<div class=\"documentwrapper\">\n<div "
                                      "class=\"body\" role=\"main\">\n<section id=\"module-%1\">\n<span "
                                      "id=\"s%2-0\"></span><h1>")
                           .arg(module)
                           .arg(page)
            + title + headerlink(QStringLiteral("module-") + module, "heading") + QStringLiteral("</h1>\n")
            + QStringLiteral("<p><strong>Source code:</strong> <a class=\"reference external\" "
                             "href=\"https://example.org/%1.py\">Lib/%1.py</a></p>\n<hr class=\"docutils\" />\n")
                  .arg(module)
            + prose(4) + prose(3);
        QStringList sections;
        // Most pages describe a small module; every tenth a large one (the built-in types, the
        // operating system's interface), as long as several hundred kilobytes.
        const int sectionCount = page % 10 == 0 ? int(random.bounded(20, 40)) : int(random.bounded(2, 8));
        // Every tenth page has 20 to 39 sections, the others 2 to 7, so 15 pages of the default
        // 150 are large. On page 12 the third section is s12-3 and its subsection s12-3-1.
        for (int s = 1; s <= sectionCount; ++s) {
            const QString heading = benchProse(random, 3);
            const QString id = QStringLiteral("s%1-%2").arg(page).arg(s);
            // index.xhtml at the root holds this link, hence the lib folder in it; links between
            // pages go without.
            sections.append(QStringLiteral("<li class=\"toctree-l2\"><a class=\"reference internal\" "
                                           "href=\"lib/p%1.xhtml#%2\">%3</a></li>")
                                .arg(page)
                                .arg(id, heading));
            body += QStringLiteral("<section id=\"%1\">\n<h2>%2").arg(id, heading) + headerlink(id, "heading")
                + QStringLiteral("</h2>\n") + prose(3);
            for (int f = 0; f < 3; ++f) {
                body += function(module);
            }
            if (s % 2 == 1) {
                body += admonition();
            }
            body += example();
            const QString sub = QStringLiteral("%1-%2").arg(id).arg(1);
            // Closes the subsection and the section, so a figure or the next section stands
            // directly in the page's own section.
            body += QStringLiteral("<section id=\"%1\">\n<h3>%2").arg(sub, benchProse(random, 3))
                + headerlink(sub, "heading") + QStringLiteral("</h3>\n") + prose(2) + options() + prose(2)
                + QStringLiteral("</section>\n</section>\n");
            if (page % 75 == 0 && s == 1) {
                body += QStringLiteral("<figure class=\"align-default\"><img alt=\"Diagram\" "
                                       "src=\"../_images/diagram%1.png\" /></figure>\n")
                            .arg(page / 75);
            }
        }
        body += QStringLiteral("</section>\n<div class=\"clearer\"></div>\n</div>\n</div>\n</div>\n</body>\n</html>\n");
        const QString href = QStringLiteral("lib/p%1.xhtml").arg(page);
        manifest.append(test::EpubBuilder::item(QStringLiteral("p%1").arg(page), href));
        spine.append(QStringLiteral("p%1").arg(page));
        points.emplace_back(plainTitle, href);
        toctree += QStringLiteral("<li class=\"toctree-l1\"><a class=\"reference internal\" href=\"lib/p%1.xhtml\">")
                       .arg(page)
            + title + QStringLiteral("</a><ul>\n") + sections.join(QLatin1Char('\n'))
            + QStringLiteral("\n</ul>\n</li>\n");
        book.addText(QStringLiteral("lib/p%1.xhtml").arg(page),
            benchXhtmlHead(plainTitle + QString::fromUtf8(" \u2014 Library Reference"), css) + body);
    }
    // First in the spine but written after the loop, because its list needs the sections of the
    // pages.
    book.addText(QStringLiteral("index.xhtml"),
        benchXhtmlHead(QStringLiteral("Library Reference"), QString())
            + QStringLiteral("<body>\n<section id=\"library-reference\">\n<h1>Library Reference</h1>\n") + prose(3)
            + QStringLiteral("<div class=\"toctree-wrapper compound\">\n<ul>\n") + toctree
            + QStringLiteral("</ul>\n</div>\n</section>\n</body>\n</html>\n"));
    // Both contents documents are made from the same points, so they list the same entries.
    book.addText(QStringLiteral("toc.ncx"), test::EpubBuilder::ncx(points));
    book.addText(QStringLiteral("nav.xhtml"), benchNavDocument(points));
    // toc must name the manifest id of the NCX, which is how EPUB 2 readers find it.
    book.addText(QStringLiteral("content.opf"),
        benchOpf3(QStringLiteral("<dc:identifier id=\"uid\">bench-reference</dc:identifier><dc:title>Library "
                                 "Reference</dc:title><dc:creator>Bench</dc:creator><dc:language>en</dc:language>"),
            manifest, spine, QStringLiteral(" toc=\"ncx\"")));
    const QString path = folder + QStringLiteral("/reference.epub");
    book.writeTo(path);
    return path;
}

} // namespace kestrine::bench
