// Screenshots of the reader with an analysed learning document. Either a storage root for the
// screenshot tool:
//
//   KESTRINE_READER_STORAGE=/tmp/reader-shots build/tests/test_reader --gtest_filter='ReaderScreenshotData.*'
//   build/bin/screenshot --storage /tmp/reader-shots --route /documents/doc-shot/read --size 1440x900 ...
//
// or the pictures the route alone cannot show (graded mode with the panel, the bottom sheet, the
// bilingual dialog), written into a folder:
//
//   KESTRINE_READER_SHOTS=/tmp/shots build/tests/test_reader --gtest_filter='ReaderScreenshots.*'
//
// Skipped unless the variable names a folder.
#include "app/app_theme.h"
#include "core/navigation/locations.h"
#include "core/persistence/app_database.h"
#include "features/reader/domain/graded_text.h"
#include "features/reader/presentation/reader_page.h"
#include "reader/reader_fixture.h"
#include "shared/widgets/overlay_host.h"
#include "support/test_environment.h"

#include <QApplication>
#include <QDir>

#include <gtest/gtest.h>

namespace kestrine::test {
namespace {

QString s(const char* text)
{
    return QString::fromUtf8(text);
}

// The analysis and the notes below quote this text word for word, so a change here has to be made
// there too. Adjacent literals join without a break, hence the space where a piece stops inside a
// sentence; without it "the setting matters as much as the text", which runs across two pieces,
// would not be found.
const char* const kShotText
    = "The quiet return of the reading room\n\n"
      "Libraries were supposed to empty out once every book could be carried in a pocket. Instead, reading rooms "
      "in many cities are fuller than they were a decade ago. Students arrive before the doors open, and retired "
      "engineers sit beside them with paper notebooks, although nobody asked them to come.\n\n"
      "Part of the explanation is attention. A phone offers a thousand interruptions an hour; a long table under "
      "a high window offers none. Researchers who study concentration argue that the setting matters as much as "
      "the text, because the mind settles into a place it associates with effort.\n\n"
      "The other part is company. Reading alone in public is a curious habit: you ignore everyone, yet you are "
      "glad they are there. Librarians have noticed, and some now take out shelves to make room for more chairs.";

// Fills a database with a notebook, a document, one analysed chapter and four notes, tied together
// by the fixed ids nb-shot and doc-shot, all under the owner -1. Both tests below use it, one on a
// database file and one on the fixture's database. It returns void because ASSERT_GE needs that,
// and a failed assertion leaves this function only, not the test that called it.
void writeShotDocument(AppDatabase& db)
{
    const QString text = s(kShotText);
    await(db.insert(NotebooksCompanion::insert(
        { .id = s("nb-shot"), .ownerId = -1, .name = s("精读 · 外刊"), .colorValue = 0xFFCFE3D5, .englishLevel = 3 })));
    await(db.insert(DocumentsCompanion::insert({ .id = s("doc-shot"),
        .notebookId = s("nb-shot"),
        .ownerId = -1,
        .title = s("The quiet return of the reading room"),
        .originalContent = text,
        .content = text })));
    // The entries differ in the fields they carry: the phrases have no phonetic, the subordinate
    // entry no meaning, and only the first sentence lists clauses. The raw literal ends at the
    // first ASCII closing parenthesis followed by a double quote, so the Chinese text inside keeps
    // to full-width parentheses.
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
    // The single chapter spans the whole text, with offsets counted in UTF-16 units as QString
    // counts them. It is stored as complete together with its result.
    await(db.insert(StudyChaptersCompanion::insert({ .id = s("ch-shot"),
                                                       .documentId = s("doc-shot"),
                                                       .ownerId = -1,
                                                       .title = s("第 1 章"),
                                                       .startOffset = 0,
                                                       .endOffset = text.size(),
                                                       .contentVersion = 1 },
        { .state = s("complete"),
            .remoteArticleId = std::optional<qint64>(55),
            .resultJson = std::optional<QString>(s(result)) })));
    // Passages are given as text and turned into offsets below, so no numbers here go stale when
    // the text is edited.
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
        // This takes the first match, so a passage that occurs twice is marked at its earlier
        // place. "reading rooms" passes over the title, which ends in "reading room", and is found
        // at 130; with its 13 characters the note runs from 130 up to, but not including, 143.
        const qint64 start = text.indexOf(s(note.passage));
        // A passage that is not in the text gives -1, which must not be stored as an offset.
        ASSERT_GE(start, 0) << note.passage;
        await(db.insert(AnnotationsCompanion::insert({ .id = s(note.id),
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

TEST(ReaderScreenshotData, WritesAGradedDocument)
{
    const QString root = qEnvironmentVariable("KESTRINE_READER_STORAGE");
    if (root.isEmpty()) {
        GTEST_SKIP() << "KESTRINE_READER_STORAGE names no folder";
    }
    // SQLite creates a missing database file, but not the folders above it.
    QDir(root).mkpath(s("Documents/kestrine/db"));
    AppDatabase db(root + s("/Documents/kestrine/db/vellumix.sqlite"));
    writeShotDocument(db);
    // The screenshot tool opens the file from another process, so the database is closed before
    // the test ends.
    await(db.close());
}

// Takes the pictures inside the test process. Each call of shoot starts the reader, opens the
// document and ends the reader again, while the database filled once in SetUp serves all the
// pictures.
class ReaderScreenshots : public ReaderTest {
protected:
    void shoot(QSize size, const QString& name, const std::vector<QString>& menuValues)
    {
        start(size);
        // The instance is typed as QCoreApplication, and the cast holds only because the tests run
        // under a QApplication.
        AppTheme::light().apply(*static_cast<QApplication*>(QCoreApplication::instance()));
        ASSERT_TRUE(open(locations::document(s("doc-shot")).read()));
        for (const QString& value : menuValues) {
            choose(value);
        }
        // Lets the work set off by the menu choices finish, so that the picture does not catch a
        // state in between.
        settle();
        // QPixmap takes the format from the file suffix and answers false when the folder does not
        // exist; it is not created here.
        ASSERT_TRUE(window().grab().save(_folder + QLatin1Char('/') + name));
        harness.reset();
    }
    void SetUp() override
    {
        ReaderTest::SetUp();
        _folder = qEnvironmentVariable("KESTRINE_READER_SHOTS");
        // Without a folder the test body skips, so the document is not written either.
        if (!_folder.isEmpty()) {
            writeShotDocument(*data.db);
        }
    }
    QString _folder;
};

TEST_F(ReaderScreenshots, GradedWideNarrowAndBilingual)
{
    if (_folder.isEmpty()) {
        GTEST_SKIP() << "KESTRINE_READER_SHOTS names no folder";
    }
    shoot(QSize(1440, 900), s("reader-graded-1440x900.png"), { s("graded") });
    shoot(QSize(400, 800), s("reader-graded-400x800.png"), { s("graded") });
    shoot(QSize(1440, 900), s("reader-bilingual-1440x900.png"), { s("bilingual") });
}

} // namespace
} // namespace kestrine::test
