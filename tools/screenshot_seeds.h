/*
 * Fills one database and the folders beside it with fixed sample content. seedStorage checks the
 * requested names against seedNames, opens a single AppDatabase, hands it to the seeder for each
 * name in turn and closes it before returning. Seeders that need files put them under kestrine in
 * the documents folder and store a path or file name in the rows. Each insert is a coroutine run
 * to its end by QCoro::waitFor, so a row is in place before the next step relies on it.
 */
#pragma once

// Rows the screenshot tool can put into a storage root before the application starts, so a route
// shows more than an empty library: `--seed materials`, `--seed reader-document`,
// `--seed imported-book`, `--seed imported-pdf` and `--seed imported-text`. Every row belongs to the
// local learner.
#include "core/persistence/app_database.h"
#include "features/annotations/domain/annotation_type.h"
#include "features/books/data/book_page_converter.h"
#include "features/books/data/local_chapter_file_service.h"
#include "features/reader/domain/graded_text.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kestrine::tools {

// Four learning materials of the material centre's own tab, the first with a cover and a category.
// `documents` is the storage root's documents folder.
inline void seedMaterials(AppDatabase& db, const QString& documents)
{
    const QString covers = documents + QStringLiteral("/kestrine/covers");
    // QImage::save creates no folders, so this one has to exist first. mkpath also makes missing
    // parents and is content with a folder that is already there.
    QDir().mkpath(covers);
    QImage cover(60, 80, QImage::Format_RGB32);
    cover.fill(QColor(0x1F, 0x6F, 0x78));
    const QString coverPath = covers + QStringLiteral("/1_cover.png");
    cover.save(coverPath, "PNG");
    // The loop below turns each entry into one row. The cover is an optional QString: std::nullopt
    // passes on as an empty coverUrl, and the first entry carries the full path of the PNG just
    // saved.
    const struct {
        const char* name;
        const char* type;
        const char* suffix;
        const char* source;
        std::optional<QString> cover;
        const char* category;
    } materials[] = {
        { "Pride and Prejudice", "EPUB", "epub", "upload_file", coverPath, "LITERATURE" },
        { "Walden", "PDF", "pdf", "upload_file", std::nullopt, "" },
        { "How Transformers Work", "ARTICLE", "url", "remote_url", std::nullopt, "TECH" },
        { "The History of Tea", "BOOK", "url", "remote_url", std::nullopt, "" },
    };
    for (const auto& material : materials) {
        QCoro::waitFor(db.insert(UserMaterialsCompanion::insert({ .userId = -1,
                                                                    .name = QString::fromUtf8(material.name),
                                                                    .type = QString::fromUtf8(material.type),
                                                                    .fileSuffix = QString::fromUtf8(material.suffix),
                                                                    .sourceType = QString::fromUtf8(material.source) },
            { .category = QString::fromUtf8(material.category), .coverUrl = material.cover })));
    }
}

// The learning document "doc-shot" ("/documents/doc-shot/read"): an article in a notebook, one
// chapter whose analysis is complete (graded words, phrases and sentences) and four annotations.
inline void seedReaderDocument(AppDatabase& db)
{
    // The literals hold Chinese text and phonetic signs, so they have to reach this as UTF-8
    // bytes.
    const auto s = [](const char* text) { return QString::fromUtf8(text); };
    // The chapter range, the analysis and the annotations all refer to this string, so a changed
    // sentence has to be changed in `result` and `notes` too. The first line is the title, 36
    // characters, and two newlines follow, so the first paragraph starts at offset 38.
    const QString text = s(
        "The quiet return of the reading room\n\n"
        "Libraries were supposed to empty out once every book could be carried in a pocket. Instead, reading rooms "
        "in many cities are fuller than they were a decade ago. Students arrive before the doors open, and retired "
        "engineers sit beside them with paper notebooks, although nobody asked them to come.\n\n"
        "Part of the explanation is attention. A phone offers a thousand interruptions an hour; a long table under "
        "a high window offers none. Researchers who study concentration argue that the setting matters as much as "
        "the text, because the mind settles into a place it associates with effort.\n\n"
        "The other part is company. Reading alone in public is a curious habit: you ignore everyone, yet you are "
        "glad they are there. Librarians have noticed, and some now take out shelves to make room for more chairs.");
    // Parents go in before the rows that name them: the notebook, then the document with the
    // notebook's id, then the chapter and the annotations with the document's id.
    QCoro::waitFor(db.insert(NotebooksCompanion::insert(
        { .id = s("nb-shot"), .ownerId = -1, .name = s("精读 · 外刊"), .colorValue = 0xFFCFE3D5, .englishLevel = 3 })));
    QCoro::waitFor(db.insert(DocumentsCompanion::insert({ .id = s("doc-shot"),
        .notebookId = s("nb-shot"),
        .ownerId = -1,
        .title = s("The quiet return of the reading room"),
        .originalContent = text,
        .content = text })));
    // The analysis points at passages by their text alone, without offsets, so each "text" has to
    // match the article letter for letter. Entries may overlap: "settles into" and "because the
    // mind settles" share a word. Keys vary between entries; the subordinate clause, for one, has
    // neither pos nor meaningCn. The raw literal ends at the first plain closing bracket followed
    // by a quote, which the full-width brackets in the meanings do not form.
    const char* result = R"({
        "words": [
            {"text": "supposed", "level": 4, "category": "word", "phonetic": "/səˈpəʊzd/", "pos": "adj.", "meaningCn": "本应"},
            {"text": "interruptions", "level": 5, "category": "word", "phonetic": "/ˌɪntəˈrʌpʃnz/", "pos": "n.", "meaningCn": "打扰"},
            {"text": "concentration", "level": 4, "category": "word", "phonetic": "/ˌkɒnsnˈtreɪʃn/", "pos": "n.", "meaningCn": "专注"},
            {"text": "settles into", "level": 5, "category": "phrase", "pos": "v.", "meaningCn": "进入（某种状态）"},
            {"text": "associates with", "level": 4, "category": "phrase", "pos": "v.", "meaningCn": "把……联系起来"},
            {"text": "because the mind settles", "level": 5, "category": "subordinate"},
            {"text": "curious", "level": 3, "category": "word", "pos": "adj.", "meaningCn": "奇特的"}
        ],
        "sentences": [
            {"text": "Libraries were supposed to empty out once every book could be carried in a pocket.",
             "translation": "人们原以为，一旦每本书都能装进口袋，图书馆就会变得空荡荡。", "isComplex": true,
             "clauses": [{"text": "once every book could be carried in a pocket", "type": "时间状语从句"}],
             "examPoints": "be supposed to do：本应……"},
            {"text": "A phone offers a thousand interruptions an hour; a long table under a high window offers none.",
             "translation": "手机每小时带来上千次打扰；高窗下的一张长桌却一次也没有。"},
            {"text": "Reading alone in public is a curious habit: you ignore everyone, yet you are glad they are there.",
             "translation": "在公共场合独自阅读是一种奇特的习惯：你不理会任何人，却又庆幸他们在场。", "isComplex": true}
        ]})";
    // One chapter covers the whole article, from 0 to text.size(), which is one past the last
    // UTF-16 unit. The state and the result are set in the same insert, so the chapter is never
    // stored as complete without its analysis.
    QCoro::waitFor(db.insert(StudyChaptersCompanion::insert({ .id = s("ch-shot"),
                                                                .documentId = s("doc-shot"),
                                                                .ownerId = -1,
                                                                .title = s("第 1 章"),
                                                                .startOffset = 0,
                                                                .endOffset = text.size(),
                                                                .contentVersion = 1 },
        { .state = s("complete"),
            .remoteArticleId = std::optional<qint64>(55),
            .resultJson = std::optional<QString>(s(result)) })));
    const struct {
        const char* id;
        const char* passage;
        AnnotationType type;
        const char* note;
    } notes[] {
        { "a-1", "reading rooms", AnnotationType::important, "" },
        { "a-2", "nobody asked them to come", AnnotationType::question, "为什么用 although？" },
        { "a-3", "the setting matters as much as the text", AnnotationType::inspiration, "环境和文本同样重要" },
        { "a-4", "Librarians have noticed", AnnotationType::understanding, "" },
    };
    for (const auto& note : notes) {
        // Finds the first match, case included. A passage that is not in the article would give
        // -1, so the passages above must stay exact copies. "reading rooms" does not match the
        // title, which ends in "room"; it is found at 130, and its 13 characters make 143 the
        // exclusive end.
        const qint64 start = text.indexOf(s(note.passage));
        QCoro::waitFor(db.insert(AnnotationsCompanion::insert({ .id = s(note.id),
                                                                  .documentId = s("doc-shot"),
                                                                  .ownerId = -1,
                                                                  .type = annotationTypeName(note.type),
                                                                  .colorValue = annotationColor(note.type),
                                                                  .selectedText = s(note.passage),
                                                                  .startOffset = start,
                                                                  .endOffset = start + s(note.passage).size() },
            { .note = s(note.note) })));
    }
}

// A book imported on this machine ("/books/1/read?from=local" when it is the only seed): two chapters made by
// the import's own conversion from the HTML of a packaging guide, the first with a shell session
// (in a <pre>, and as a paragraph with <br> between its lines).
inline void seedImportedBook(AppDatabase& db, const QString& documents)
{
    // The book goes in first because the insert returns the row id under which the chapter files
    // and chapter rows are stored.
    const qint64 id = QCoro::waitFor(db.insert(UserMaterialsCompanion::insert({ .userId = -1,
        .name = QStringLiteral("Packaging Guide"),
        .type = QStringLiteral("EPUB"),
        .fileSuffix = QStringLiteral("epub"),
        .sourceType = QStringLiteral("upload_file") })));
    // Chapter titles with their source HTML, in which whitespace matters. The first heading breaks
    // across a line, which HTML folds into one space, while the preformatted block keeps its line
    // breaks, a blank line and the indented Hunk line. The root session gets its lines from break
    // tags instead, two in a row making an empty line.
    const std::pair<const char*, const char*> chapters[] = {
        { "Patches to packages",
            "<h1 class=\"title\">Patches to\n  packages</h1>"
            "<p>Sometimes, patches are needed. The <code class=\"literal\">quilt</code> tool keeps them in "
            "<span class=\"file\">debian/patches</span>, one after the other, as the <em>series</em> file "
            "lists them.</p>\n<p>First tell <span class=\"command\">quilt</span> where they live:</p>\n"
            "<pre class=\"screen\">$ export QUILT_PATCHES=debian/patches\n$ export QUILT_REFRESH_ARGS=\"-p ab "
            "--no-timestamps --no-index\"\n$ quilt push -a\nApplying patch 01-fix-build.diff\n"
            "patching file src/main.c\n    Hunk #1 succeeded at 12 (offset 2 lines).\n\n"
            "Now at patch 01-fix-build.diff</pre>\n<p>Then build the package again.</p>\n"
            "<p>To try it on a stick, as root:</p><p class=\"code\"># mkfs.ext4 ${PARTITION}<br/># mount "
            "${PARTITION} /mnt<br/><br/># cp image.iso /mnt</p><p><b>Note:</b>the stick loses its data.</p>" },
        { "Testing", "<h1>Testing</h1><p>Run <code>autopkgtest</code> on the result.</p>" },
    };
    const QString epub = documents + QStringLiteral("/kestrine/epub");
    int position = 0;
    for (const auto& [title, html] : chapters) {
        // Counted up before use, so the two chapters get positions 1 and 2.
        ++position;
        // The converted chapter goes to disk and the row below stores only its file name. Both
        // calls take the same position, which ties the row to its file.
        LocalChapterFileService::saveChapterFileIn(
            epub, id, position, BookPageConverter::convert(QString::fromUtf8(html)));
        QCoro::waitFor(
            db.insert(LocalEpubChaptersCompanion::insert({ .materialId = id, .title = QString::fromUtf8(title) },
                { .sortOrder = position, .filename = LocalChapterFileService::buildChapterFileName(position) })));
    }
}

// A file the learner imported as a book, its copy in the books folder: a PDF of three pages of
// text ("imported-pdf"), or a text file of a poem, prose and code ("imported-text"). Its card in
// "我的素材" opens it ("资料阅读").
inline void seedImportedFile(AppDatabase& db, const QString& documents, bool pdf)
{
    const QString books = documents + QStringLiteral("/kestrine/books");
    QDir().mkpath(books);
    // Both branches below write the file from the start, so an earlier copy under the same name is
    // replaced.
    const QString path = books + (pdf ? QStringLiteral("/1_Walden.pdf") : QStringLiteral("/1_Reading Notes.txt"));
    if (pdf) {
        QPdfWriter writer(path);
        // Set before the painter begins, so the first page is A5 as well.
        writer.setPageSize(QPageSize(QPageSize::A5));
        QPainter painter(&writer);
        QFont font = painter.font();
        font.setPointSize(12);
        painter.setFont(font);
        const QStringList pages { QStringLiteral("WALDEN\n\nby Henry David Thoreau\n\nEconomy"),
            QStringLiteral("When I wrote the following pages, or rather the bulk of them, I lived alone, in the "
                           "woods, a mile from any neighbor, in a house which I had built myself."),
            QStringLiteral("I went to the woods because I wished to live deliberately, to front only the "
                           "essential facts of life.") };
        for (qsizetype i = 0; i < pages.size(); ++i) {
            // The painter opens the first page itself, so three strings take two newPage calls;
            // one more before the first string would put a blank page in front.
            if (i > 0) {
                writer.newPage();
            }
            // The rectangle is the page's paintable area in the writer's own pixels, while the
            // font is set in points, so the text keeps its size at any resolution. Long lines wrap
            // between words, and newlines in the string break lines too.
            painter.drawText(QRect(0, 0, writer.width(), writer.height()), Qt::TextWordWrap, pages[i]);
        }
        painter.end();
    } else {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            // Plain text with signs that Markdown or HTML would take for markup, and code whose
            // indentation counts. It is written byte for byte.
            file.write("THE ROAD NOT TAKEN\n\nTwo roads diverged in a yellow wood,\nAnd sorry I could not travel "
                       "both\nAnd be one traveler, long I stood\n\nNotes on reading, kept as plain text. *Stars* "
                       "stay stars, a<b && c>d stays as written, and 1. starts no list.\n\n"
                       "#include <stdio.h>\n\nint main(void)\n{\n    puts(\"hello\");\n    return 0;\n}\n");
        }
    }
    // Name, type and suffix follow the same flag as the file written above and have to agree with
    // it. The row holds the full path, documents folder included.
    QCoro::waitFor(db.insert(
        UserMaterialsCompanion::insert({ .userId = -1,
                                           .name = pdf ? QStringLiteral("Walden") : QStringLiteral("Reading Notes"),
                                           .type = pdf ? QStringLiteral("PDF") : QStringLiteral("TXT"),
                                           .fileSuffix = pdf ? QStringLiteral("pdf") : QStringLiteral("txt"),
                                           .sourceType = QStringLiteral("upload_file") },
            { .localFilePath = path })));
}

// The seeds by name, for the tool's usage text.
inline const QStringList& seedNames()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. A name added here passes the check in seedStorage and needs a branch there as well,
    // or it falls to the last else and gets the reader document.
    static const QStringList names { QStringLiteral("materials"), QStringLiteral("reader-document"),
        QStringLiteral("imported-book"), QStringLiteral("imported-pdf"), QStringLiteral("imported-text") };
    return names;
}

// Puts the named seeds into the database of a storage root (created when missing); false for a
// name that is not a seed.
inline bool seedStorage(const QString& documents, const QStringList& seeds)
{
    // All names are checked before anything is created, so one unknown name among several leaves
    // the storage root as it was.
    for (const QString& seed : seeds) {
        if (!seedNames().contains(seed)) {
            return false;
        }
    }
    // An empty list counts as success and makes neither folder nor database.
    if (seeds.isEmpty()) {
        return true;
    }
    // SQLite creates a missing database file, but not the folder it belongs in.
    QDir().mkpath(documents + QStringLiteral("/kestrine/db"));
    AppDatabase db(documents + QStringLiteral("/kestrine/db/vellumix.sqlite"));
    // Seeds run in the order given, and a name listed twice runs twice. The books, files and
    // materials share one table, so the order also affects which row ids they get.
    for (const QString& seed : seeds) {
        if (seed == QLatin1String("materials")) {
            seedMaterials(db, documents);
        } else if (seed == QLatin1String("imported-book")) {
            seedImportedBook(db, documents);
        } else if (seed == QLatin1String("imported-pdf") || seed == QLatin1String("imported-text")) {
            seedImportedFile(db, documents, seed == QLatin1String("imported-pdf"));
        } else {
            seedReaderDocument(db);
        }
    }
    // Waits for the close to finish, so the application opens the database only after this
    // connection is done with it.
    QCoro::waitFor(db.close());
    return true;
}

} // namespace kestrine::tools
