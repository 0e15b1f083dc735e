#include "books/epub_fixture.h"

#include "core/errors/app_failure.h"
#include "core/text/stop_flag.h"

#include <QFile>
#include <QThreadPool>
#include <QUrl>

#include <atomic>
#include <limits>

using namespace kestrine;
using test::EpubBuilder;

namespace {

// A book as publishers make them: OEBPS with Text/ and Images/ folders, an NCX, a stylesheet, one
// picture every five chapters.
EpubBuilder generatedBook(int chapterCount, int imageCount)
{
    QStringList manifest { EpubBuilder::item("ncx", "toc.ncx", "application/x-dtbncx+xml"),
        EpubBuilder::item("css", "Styles/book.css", "text/css") };
    QStringList spine;
    std::vector<std::pair<QString, QString>> points;
    EpubBuilder book;
    book.withContainer(QStringLiteral("OEBPS/content.opf"));
    manifest.append(EpubBuilder::item(
        QStringLiteral("cover-img"), QStringLiteral("Images/cover.jpg"), QStringLiteral("image/jpeg")));
    book.add(QStringLiteral("OEBPS/Images/cover.jpg"), QByteArray(5000, 'c'));
    for (int i = 1; i <= imageCount; ++i) {
        manifest.append(EpubBuilder::item(QStringLiteral("img%1").arg(i),
            QStringLiteral("Images/plate%20%1.jpg").arg(i), QStringLiteral("image/jpeg")));
        book.add(QStringLiteral("OEBPS/Images/plate %1.jpg").arg(i), QByteArray(2000 + i, char(i)));
    }
    for (int i = 1; i <= chapterCount; ++i) {
        const QString id = QStringLiteral("ch%1").arg(i);
        const QString href = QStringLiteral("Text/chapter%1.xhtml").arg(i);
        manifest.append(EpubBuilder::item(id, href));
        spine.append(id);
        points.emplace_back(QStringLiteral("Chapter %1").arg(i), href);
        QString body = QStringLiteral("<h2>Chapter %1</h2>").arg(i);
        if ((i - 1) % 5 == 0 && (i - 1) / 5 < imageCount) {
            body += QStringLiteral(
                "<div class=\"figure\"><img src=\"../Images/plate%20%1.jpg\" alt=\"Plate %1\"/></div>")
                        .arg((i - 1) / 5 + 1);
        }
        for (int p = 0; p < 8; ++p) {
            body += QStringLiteral("<p>Paragraph %1 of chapter %2 with <em>some</em> words.</p>").arg(p).arg(i);
        }
        book.addText(QStringLiteral("OEBPS/") + href, EpubBuilder::xhtml(QStringLiteral("Chapter %1").arg(i), body));
    }
    book.addText(QStringLiteral("OEBPS/content.opf"),
        EpubBuilder::opf(QStringLiteral("<dc:title>Generated</dc:title><dc:creator>Writer</dc:creator>"
                                        "<meta name=\"cover\" content=\"cover-img\"/>"),
            manifest, spine, QStringLiteral(" toc=\"ncx\"")));
    book.addText(QStringLiteral("OEBPS/toc.ncx"), EpubBuilder::ncx(points));
    book.addText(QStringLiteral("OEBPS/Styles/book.css"), QStringLiteral("p { margin: 0 }"));
    return book;
}

class EpubBookTest : public test::EpubTest { };

// Gives the global pool one thread for a test and restores it.
class OneThreadPool final {
public:
    OneThreadPool()
        : _saved(QThreadPool::globalInstance()->maxThreadCount())
    {
        QThreadPool::globalInstance()->setMaxThreadCount(1);
    }
    ~OneThreadPool() { QThreadPool::globalInstance()->setMaxThreadCount(_saved); }

private:
    int _saved;
};

} // namespace

TEST_F(EpubBookTest, ImportsAHundredChapterIllustratedBook)
{
    const QString path = write(generatedBook(100, 20));
    const EpubMetaInfo info = meta(path);
    EXPECT_EQ(info.title, QStringLiteral("Generated"));
    EXPECT_EQ(info.author, QStringLiteral("Writer"));
    ASSERT_TRUE(info.coverPath.has_value());
    EXPECT_TRUE(info.coverPath->endsWith(QLatin1String("_cover.jpg")));

    std::vector<std::pair<int, int>> progress;
    const std::vector<EpubChapter> chapters = parse(path, 42, {}, &progress);
    ASSERT_EQ(chapters.size(), 100u);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(chapters[size_t(i)], (EpubChapter { i + 1, QStringLiteral("Chapter %1").arg(i + 1) }));
    }
    EXPECT_EQ(progress.size(), 100u);
    EXPECT_EQ(progress.back(), std::make_pair(100, 100));
    EXPECT_EQ(chapterFiles(42).size(), 100);
    EXPECT_EQ(chapterFiles(42).last(), QStringLiteral("chapter_100.md"));
    EXPECT_EQ(imageFiles(42).size(), 20);

    const QString sixth = chapterText(42, 6);
    EXPECT_TRUE(sixth.startsWith(QStringLiteral("## Chapter 6\n\n![Plate 2](")));
    EXPECT_TRUE(sixth.endsWith(QStringLiteral("Paragraph 7 of chapter 6 with *some* words.")));
    // The image line points at a saved copy holding the picture's bytes.
    const qsizetype open = sixth.indexOf(QStringLiteral("]("));
    const QString target
        = QUrl::fromPercentEncoding(sixth.mid(open + 2, sixth.indexOf(QLatin1Char(')'), open) - open - 2).toUtf8());
    QFile image(target);
    ASSERT_TRUE(image.open(QIODevice::ReadOnly)) << qPrintable(target);
    EXPECT_EQ(image.readAll(), QByteArray(2002, char(2)));
}

TEST_F(EpubBookTest, ImportsWithASingleWorkerThread)
{
    // The import runs on the pool's one thread: nothing it does may wait for another of the pool's.
    const QString path = write(generatedBook(12, 3));
    OneThreadPool pool;
    const std::vector<EpubChapter> chapters = parse(path, 5);
    ASSERT_EQ(chapters.size(), 12u);
    EXPECT_EQ(chapters.back(), (EpubChapter { 12, QStringLiteral("Chapter 12") }));
    EXPECT_EQ(imageFiles(5).size(), 3);
}

namespace {

// A stop that counts how often the import asked it, and is set from its `setAt`-th asking on: as a
// learner's stop comes while a page converts.
class CountedStop final : public StopFlag {
public:
    explicit CountedStop(size_t setAt = std::numeric_limits<size_t>::max())
        : _setAt(setAt)
    {
    }
    bool isSet() const override { return ++_asked >= _setAt; }
    size_t asked() const { return _asked; }

private:
    size_t _setAt;
    mutable std::atomic<size_t> _asked = 0;
};

} // namespace

// The import's stop reaches the page it converts: set while a large page converts, it ends the
// import with the stopped sentence at the page's next check of its work, not at the next page.
TEST_F(EpubBookTest, AStopReachesThePageBeingConverted)
{
    // One page, whose work (counted by its nodes and marks) passes many checks.
    const QString body = QStringLiteral("<p><b>x</b> <i>y</i></p>").repeated(40000);
    const QString path = write(test::oebpsBook(
        { EpubBuilder::item("a", "a.xhtml") }, { "a" }, { { "OEBPS/a.xhtml", EpubBuilder::xhtml("A", body) } }));

    // Not stopped: the page's own checks ask the stop as it converts, many times (a stop read only
    // between pages is asked a few times in all).
    const auto counting = std::make_shared<CountedStop>();
    ASSERT_EQ(test::await(LocalEpubParser::parseChapters(paths, path, 1, {}, {}, counting)).chapters.size(), 1u);
    const size_t asked = counting->asked();
    ASSERT_GT(asked, 12u);

    // Set halfway through the page's checks: the import ends at the next one.
    const auto stop = std::make_shared<CountedStop>(asked / 2);
    try {
        test::await(LocalEpubParser::parseChapters(paths, path, 2, {}, {}, stop));
        ADD_FAILURE() << "the page was written whole";
    } catch (const StateError& error) {
        EXPECT_EQ(error.message(), BookImportControl::stoppedMessage());
    }
    EXPECT_LE(stop->asked(), asked / 2 + 2) << "of " << asked;
    EXPECT_EQ(chapterFiles(2), QStringList());
}
