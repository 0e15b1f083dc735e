// A book import ends whole or not at all, however the program ends: the window closed while a book
// is imported waits for the import to stop and remove what it wrote, and what an earlier run left
// unfinished is completed or removed at the next start, the learner told in one sentence.
#include "home/home_fixture.h"

#include "app/vellumix_app.h"
#include "books/epub_builder.h"
#include "core/errors/error_text.h"
#include "core/persistence/persistence_providers.h"
#include "features/books/books_providers.h"
#include "features/books/data/local_epub_parser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kestrine::test {
namespace {

QString endChapter(const QString& title, const QString& body)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><html xmlns=\"http://www.w3.org/1999/xhtml\">"
                          "<head><title>%1</title></head><body>%2</body></html>")
        .arg(title, body);
}

// A book of three chapters, the first showing a picture.
EpubBuilder endBook()
{
    EpubBuilder book;
    book.withContainer(QStringLiteral("OEBPS/content.opf"));
    book.addText(QStringLiteral("OEBPS/content.opf"),
        EpubBuilder::opf(QStringLiteral("<dc:title>Ending</dc:title>"),
            { EpubBuilder::item(QStringLiteral("c1"), QStringLiteral("c1.xhtml")),
                EpubBuilder::item(QStringLiteral("c2"), QStringLiteral("c2.xhtml")),
                EpubBuilder::item(QStringLiteral("c3"), QStringLiteral("c3.xhtml")),
                EpubBuilder::item(QStringLiteral("p"), QStringLiteral("p.png"), QStringLiteral("image/png")) },
            { QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("c3") }));
    book.addText(QStringLiteral("OEBPS/c1.xhtml"),
        endChapter(QStringLiteral("One"), QStringLiteral("<p>a</p><img src=\"p.png\"/>")));
    book.addText(QStringLiteral("OEBPS/c2.xhtml"), endChapter(QStringLiteral("Two"), QStringLiteral("<p>b</p>")));
    book.addText(QStringLiteral("OEBPS/c3.xhtml"), endChapter(QStringLiteral("Three"), QStringLiteral("<p>c</p>")));
    book.add(QStringLiteral("OEBPS/p.png"), "PNG");
    return book;
}

class BookImportEndTest : public HomeTest {
protected:
    QString root(const QString& relative) const
    {
        return storage.documents() + QStringLiteral("/kestrine/") + relative;
    }
    QStringList entriesIn(const QString& relative) const
    {
        return QDir(root(relative)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    // The rows of the database file as the next run would find them.
    std::pair<size_t, size_t> storedRows()
    {
        AppDatabase reopened(root(QStringLiteral("db/vellumix.sqlite")));
        const size_t materials = await(reopened.select<UserMaterialsTable>()).size();
        const size_t chapters = await(reopened.select<LocalEpubChaptersTable>()).size();
        await(reopened.close());
        return { materials, chapters };
    }
};

} // namespace

// The learner closes the window while a book is imported (here: once its first chapter is written).
// The program then ends as soon as the window has closed: nothing runs after that. The window waits
// for the import to stop and remove what it wrote, so the next run finds no card, no rows, no file.
TEST_F(BookImportEndTest, ClosingTheWindowDuringAnImportKeepsNothingOfTheBook)
{
    start();
    const QString path = files.filePath(QStringLiteral("ending.epub"));
    endBook().writeTo(path);
    VellumixApp& app = harness->app();
    std::optional<QCoro::Task<>> ended;
    // The program's end: once the window is hidden, its database closes and no request runs again.
    const auto endProgram = [this, &ended] {
        if (!ended) {
            ended.emplace(db().close());
        }
    };
    struct HideWatch final : QObject {
        std::function<void()> hidden;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Hide) {
                hidden();
            }
            return false;
        }
    } watch;
    watch.hidden = endProgram;
    app.installEventFilter(&watch);
    bool closeAsked = false;
    std::optional<LearningMaterial> imported;
    std::exception_ptr failure;
    QCoro::Task<bool> importing = detail::settle<LearningMaterial>(
        container()
            .read(materialLocalServiceProvider(learnerKeyOf(container())))
            ->uploadBook(path, QStringLiteral("ending"), QString(), QStringLiteral("EPUB"), QStringLiteral("PERSONAL"),
                std::nullopt, std::nullopt, std::nullopt,
                [&app, &closeAsked](int done, int) {
                    if (done == 1 && !closeAsked) {
                        closeAsked = true;
                        app.close();
                    }
                }),
        imported, failure);
    ASSERT_TRUE(waitUntil([&] { return importing.isReady() && ended; }));
    app.removeEventFilter(&watch);
    await(std::move(*ended));
    EXPECT_TRUE(closeAsked);
    EXPECT_FALSE(imported.has_value());
    EXPECT_EQ(errorText(failure), BookImportControl::stoppedMessage());
    EXPECT_EQ(storedRows(), std::make_pair(size_t(0), size_t(0)));
    EXPECT_EQ(entriesIn(QStringLiteral("books")), QStringList());
    EXPECT_EQ(entriesIn(QStringLiteral("covers")), QStringList());
    EXPECT_EQ(entriesIn(QStringLiteral("epub")), QStringList());
}

// A card an earlier version left when its import ended midway (its row and chapter files written,
// no chapter rows): at the next start its chapters are read again from the book's copy, and its
// learner, at the device, is told in one sentence.
TEST_F(BookImportEndTest, ACardLeftWithoutChaptersIsCompletedAtTheNextStart)
{
    {
        QDir().mkpath(root(QStringLiteral("db")));
        AppDatabase earlier(root(QStringLiteral("db/vellumix.sqlite")));
        QDir().mkpath(root(QStringLiteral("books")));
        const QString copy = root(QStringLiteral("books/1_ending.epub"));
        endBook().writeTo(copy);
        // The card of the learner signed in at the next start (`signedInSession`).
        const qint64 id
            = await(earlier.insert(UserMaterialsCompanion::insert({ .userId = 7,
                                                                      .name = QStringLiteral("ending"),
                                                                      .type = QStringLiteral("EPUB"),
                                                                      .fileSuffix = QStringLiteral("epub"),
                                                                      .sourceType = QStringLiteral("upload_file") },
                { .localFilePath = std::optional<QString>(copy),
                    .createdAt = QDateTime::currentDateTimeUtc().addDays(-1) })));
        await(earlier.close());
        QDir().mkpath(root(QStringLiteral("epub/%1").arg(id)));
        QFile half(root(QStringLiteral("epub/%1/chapter_001.md").arg(id)));
        ASSERT_TRUE(half.open(QIODevice::WriteOnly));
        half.write("a");
    }
    start();
    EXPECT_TRUE(waitUntil([this] { return snackBar() == QStringLiteral("上次未导入完成的《ending》已补全章节"); }))
        << snackBar().toStdString();
    EXPECT_EQ(await(db().select<LocalEpubChaptersTable>()).size(), 3u);
}

} // namespace kestrine::test
