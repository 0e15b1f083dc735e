// The source page viewer: positioning on an offset, the mapping after an edit, PDF pages, the
// snapshot view and binding a selection to a page.
#include "app/app_router.h"
#include "app/vellumix_app.h"
#include "core/navigation/locations.h"
#include "core/persistence/persistence_providers.h"
#include "core/providers/clock_provider.h"
#include "features/study/study_providers.h"
#include "features/tablet/presentation/pan_zoom_image_view.h"
#include "features/tablet/presentation/source_page.h"
#include "features/tablet/tablet_providers.h"
#include "shared/pdf/pdf_viewer.h"
#include "shared/widgets/overlay_host.h"
#include "shared/widgets/pending_result.h"
#include "support/utf8.h"
#include "tablet/tablet_fixture.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

#include <gtest/gtest.h>

namespace kestrine::test {
namespace {

// A PDF of `pages` pages, made here.
QByteArray sourcePdf(int pages)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // At 72 dots per inch one painter unit is one point, so the text position below is an inch
    // along each axis.
    writer.setResolution(72);
    QPainter painter(&writer);
    for (int i = 0; i < pages; ++i) {
        // The first page exists as soon as painting begins; a break before it would add a blank
        // page and make the count wrong.
        if (i > 0) {
            writer.newPage();
        }
        painter.drawText(QPointF(72, 72), QStringLiteral("Page %1").arg(i + 1));
    }
    // Ending the painter completes the PDF, so the bytes are whole before they are returned.
    painter.end();
    return bytes;
}

// A test first imports a document through `repo` or `study`, then opens the viewer on its id,
// optionally with a quote and an offset. The viewer works on the same database, so `pageRows()`
// shows what it wrote.
class SourcePageTest : public TabletTest {
protected:
    // The app goes first, while the spy and the pushed task still exist; member order alone would
    // destroy those two before it.
    ~SourcePageTest() override { harness.reset(); }

    // A captured document of three pages: "alpha one", "beta two", "gamma three".
    QString captured()
    {
        std::vector<CapturedPage> pages;
        const QColor colours[] { Qt::darkCyan, Qt::darkYellow, Qt::darkMagenta };
        const char* texts[] { "alpha one", "beta two", "gamma three" };
        for (int i = 0; i < 3; ++i) {
            const QByteArray picture = plainPicture(300, 400, colours[i]);
            // One encoded picture serves for both image arguments of the page. The three colours
            // make the pages distinguishable in the saved shots.
            pages.push_back(CapturedPage(picture, picture, { .text = s(texts[i]) }));
        }
        return await(repo->importPages(s("nb"), s("Scan"), pages));
    }
    void open(const QString& documentId, std::optional<QString> quote, std::optional<qint64> offset,
        QSize size = QSize(1280, 800))
    {
        harness = std::make_unique<AppHarness>(
            std::vector<ProviderOverride> { appDatabaseProvider.overrideWithValue(data.db), data.storage.override(),
                clockProvider.overrideWithValue(std::shared_ptr<Clock>(data.clock)),
                studyRemoteProvider.overrideWith(
                    [](Ref&, const LearnerKey&) { return std::shared_ptr<StudyRemote>(); }),
                fixedSession(signedInSession()) },
            size);
        harness->settle();
        harness->router().go(locations::notebook(s("nb")));
        harness->settle();
        // The task is kept because leaving the viewer through its back-to-text button delivers an
        // offset through it.
        pushed.emplace(harness->router().pushView(sourceViewPage(documentId, std::move(quote), offset)));
        ASSERT_TRUE(waitUntil([this] { return page(); }));
        // A spy counts only what is emitted after it is attached, so it is set up as soon as the
        // page can be found and before the event loop runs again.
        started = std::make_unique<QSignalSpy>(page(), &SourceViewPage::started);
        // Both conditions are needed: the page must have finished starting and must have left its
        // loading state before a test reads it.
        ASSERT_TRUE(waitUntil([this] { return started->count() == 1 && page()->state() != s("loading"); }));
        harness->settle();
    }
    SourceViewPage* page() { return harness->app().findChild<SourceViewPage*>(); }
    void saveShot(const char* name)
    {
        const QByteArray folder = qgetenv("KESTRINE_SHOT_DIR");
        if (!folder.isEmpty()) {
            harness->settle();
            harness->app().window()->grab().save(QString::fromLocal8Bit(folder) + QLatin1Char('/') + s(name));
        }
    }

    std::unique_ptr<AppHarness> harness;
    std::unique_ptr<QSignalSpy> started;
    std::optional<QCoro::Task<std::optional<std::any>>> pushed;
};

TEST_F(SourcePageTest, AnOffsetOnThePageOfAPassageOpensThatPage)
{
    const QString id = captured();
    const QString content = data.documentRow(id).content;
    // The offset points inside the third passage, not at its start, so the page has to be found by
    // range and not by an equal start.
    open(id, std::nullopt, content.indexOf(s("three")));
    ASSERT_EQ(page()->state(), s("pages"));
    EXPECT_EQ(page()->shownIndex(), 2);
    EXPECT_EQ(page()->pageText(), s("原稿 3 页"));
    EXPECT_EQ(page()->mappingText(), s("页级映射 · 原稿与正文均可独立查看"));
    // Index 2 is the last of three pages, so there is nowhere further to go.
    EXPECT_FALSE(page()->nextButton()->isEnabled());
    // `isVisibleTo` asks whether the widget would show if the page did, so the check does not
    // depend on the window itself being shown.
    EXPECT_TRUE(page()->originalChip()->isVisibleTo(page()));
    EXPECT_FALSE(page()->bindButton()->isVisibleTo(page()));
    ASSERT_TRUE(waitUntil([this] { return page()->pictureState() == s("image"); }));
    // Zoom is held between 0.5 and 6: a request for 10 gives 6 and one for 0.1 gives 0.5. It is
    // set back to 1 for the shot.
    page()->imageView()->setZoom(10);
    EXPECT_DOUBLE_EQ(page()->imageView()->zoom(), 6.0);
    page()->imageView()->setZoom(0.1);
    EXPECT_DOUBLE_EQ(page()->imageView()->zoom(), 0.5);
    page()->imageView()->setZoom(1);
    saveShot("source_page_image.png");
    page()->backToTextButton()->click();
    // The answer is the start of the page's passage, six characters before the "three" that the
    // viewer was opened on.
    EXPECT_EQ(resultAs<qint64>(await(std::move(*pushed))), content.indexOf(s("gamma three")));
}

TEST_F(SourcePageTest, OnAPhoneTheImageAndThePdfFillThePageWidth)
{
    const QString id = captured();
    open(id, s("alpha"), 0, QSize(390, 844));
    ASSERT_TRUE(waitUntil([this] { return page()->pictureState() == s("image"); }));
    harness->settle();
    EXPECT_LE(page()->imageView()->width(), 390);
    EXPECT_GT(page()->imageView()->height(), 300);
    saveShot("source_page_image-390.png");
    // The first app is taken down before the second is built. Assigning a new harness in `open()`
    // would otherwise construct it while the old one was still running on the same database.
    harness.reset();
    pushed.reset();

    StudyRepository::ImportSource pdf { .bytes = sourcePdf(3), .fileName = s("Book.pdf") };
    const QString pdfId
        = await(study->importDocument(s("nb"), s("T"), s("the printed words"), s("the printed words"), s("pdf"), pdf));
    // "printed" starts at 4 in "the printed words".
    open(pdfId, s("printed"), 4, QSize(390, 844));
    ASSERT_TRUE(waitUntil([this] { return page()->pictureState() == s("pdf"); }));
    // The view can be in its PDF state before the file has been loaded, so the page count is
    // awaited separately.
    ASSERT_TRUE(waitUntil([this] { return page()->pdfView()->pageCount() == 3; }));
    harness->settle();
    EXPECT_LE(page()->pdfView()->widget()->width(), 390);
    saveShot("source_page_pdf-390.png");
}

TEST_F(SourcePageTest, AnOffsetNoPageCoversShowsTheFirst)
{
    const QString id = captured();
    // "alpha one" covers offsets 0 to 8, so 9 falls just behind it, in the gap before the next
    // passage.
    open(id, std::nullopt, 9);
    EXPECT_EQ(page()->shownIndex(), 0);
    page()->nextButton()->click();
    EXPECT_EQ(page()->pageText(), s("原稿 2 页"));
    page()->previousButton()->click();
    EXPECT_EQ(page()->shownIndex(), 0);
}

TEST_F(SourcePageTest, AfterAnEditAPassageThatOccursTwiceIsNotMapped)
{
    const QString id = captured();
    const QString content = data.documentRow(id).content;
    // The second "beta two" makes that passage ambiguous, and the raised version means the stored
    // offsets can no longer be taken as they are. "alpha one" is still unique.
    revise(id, content + s("\n\nbeta two"), data.documentRow(id).localVersion + 1);
    open(id, s("alpha"), 0);
    // This moves to the page of "beta two"; the viewer opened on the first page.
    page()->nextButton()->click();
    EXPECT_EQ(page()->mappingText(), s("未建立可靠映射或正文已变更；可手动关联，不自动猜测位置。"));
    EXPECT_FALSE(page()->backToTextButton()->isEnabled());
    // The first page's passage still occurs once and is found again.
    page()->previousButton()->click();
    EXPECT_TRUE(page()->backToTextButton()->isEnabled());
}

TEST_F(SourcePageTest, APdfOpensAtItsFirstPageAndBindingAddsAManualRow)
{
    StudyRepository::ImportSource pdf { .bytes = sourcePdf(3), .fileName = s("Book.pdf") };
    const QString id
        = await(study->importDocument(s("nb"), s("T"), s("the printed words"), s("the printed words"), s("pdf"), pdf));
    open(id, s("printed"), 4);
    // The page row made on opening arrives through the rows' stream.
    ASSERT_TRUE(waitUntil([this] { return page()->state() == s("pages"); }));
    // `pdfPage()` counts from 1, while the PDF view's `currentPage()` below counts from 0. Both
    // mean the first page here.
    EXPECT_EQ(page()->pdfPage(), 1);
    EXPECT_EQ(page()->pageText(), s("原稿 1 页 · PDF 当前 1 页"));
    // The row made on opening has no passage tied to it, so the view reports no mapping although a
    // quote was given.
    EXPECT_EQ(page()->mappingText(), s("未建立可靠映射或正文已变更；可手动关联，不自动猜测位置。"));
    EXPECT_FALSE(page()->originalChip()->isVisibleTo(page()));
    ASSERT_TRUE(waitUntil([this] { return page()->pictureState() == s("pdf"); }));
    ASSERT_TRUE(waitUntil([this] { return page()->pdfView()->pageCount() == 3; }));
    EXPECT_EQ(page()->pdfView()->currentPage(), 0);
    saveShot("source_page_pdf.png");

    QSignalSpy bound(page(), &SourceViewPage::bindEnded);
    page()->bindButton()->click();
    ASSERT_TRUE(waitUntil([&] { return bound.count() == 1; }));
    // The signal's first argument tells whether the binding succeeded.
    EXPECT_TRUE(bound.at(0).at(0).toBool());
    EXPECT_EQ(harness->app().findChild<OverlayHost*>()->currentSnackBarText(), s("已建立当前选区与此页的关联"));
    // One row was made on opening and one by the binding. The binding adds a row and leaves the
    // first in place.
    ASSERT_TRUE(waitUntil([this] { return pageRows().size() == 2; }));
    const auto rows = pageRows();
    const auto manual
        = std::find_if(rows.begin(), rows.end(), [](const SourcePage& row) { return row.mappingKind == s("manual"); });
    ASSERT_NE(manual, rows.end());
    // The manual row takes its passage and offset from the quote and offset given to `open()`.
    EXPECT_EQ(manual->transcript, s("printed"));
    EXPECT_EQ(manual->startOffset, 4);
}

TEST_F(SourcePageTest, RowsOfOnePdfShowTheirOwnPageAndBindThePageOnScreen)
{
    StudyRepository::ImportSource pdf { .bytes = sourcePdf(5), .fileName = s("Book.pdf") };
    const QString id
        = await(study->importDocument(s("nb"), s("T"), s("the printed words"), s("the printed words"), s("pdf"), pdf));
    open(id, s("printed"), 4);
    ASSERT_TRUE(waitUntil([this] { return page()->state() == s("pages"); }));
    ASSERT_TRUE(waitUntil([this] { return page()->pictureState() == s("pdf"); }));
    ASSERT_TRUE(waitUntil([this] { return page()->pdfView()->pageCount() == 5; }));
    // Converts the view's index from 0 into a page number from 1, comparable with `pdfPage()`.
    const auto onScreen = [this] { return page()->pdfView()->currentPage() + 1; };
    // Scrolls the PDF to a page, binds the selection there and waits for the expected number of
    // rows. A failed assertion inside returns only from the lambda.
    const auto bindAt = [&](int pdfPage, size_t rowsAfter) {
        page()->pdfView()->jumpToPage(pdfPage - 1);
        // The page learns of the jump from the view. Clicking before it has caught up could bind
        // the page shown earlier.
        ASSERT_TRUE(waitUntil([&] { return page()->pdfPage() == pdfPage; }));
        // A new spy for each call starts its count at zero, so the second binding is not satisfied
        // by the first one's signal.
        QSignalSpy bound(page(), &SourceViewPage::bindEnded);
        page()->bindButton()->click();
        ASSERT_TRUE(waitUntil([&] { return bound.count() == 1 && pageRows().size() == rowsAfter; }));
        harness->settle();
    };
    // A manual row on page 4 beside the unmapped row of page 1: both show the same file.
    bindAt(4, 2);
    // The new row sorts after the shown one, so the index stays 0. The text names the row's own
    // page first and the page on screen second, which is why 1 and 4 differ.
    EXPECT_EQ(page()->shownIndex(), 0);
    EXPECT_EQ(page()->pageText(), s("原稿 1 页 · PDF 当前 4 页"));

    page()->nextButton()->click();
    EXPECT_EQ(page()->pageText(), s("原稿 4 页 · PDF 当前 4 页"));
    ASSERT_TRUE(waitUntil([&] { return onScreen() == 4; }));
    // Both rows share one file, so nothing is reloaded by a change of document; the view itself
    // has to be moved from page 4 back to 1.
    page()->previousButton()->click();
    EXPECT_EQ(page()->pageText(), s("原稿 1 页 · PDF 当前 1 页"));
    ASSERT_TRUE(waitUntil([&] { return onScreen() == 1; }));
    EXPECT_EQ(page()->pdfPage(), 1);

    // A row added before the shown one leaves the learner on the row they were looking at.
    page()->nextButton()->click();
    ASSERT_TRUE(waitUntil([&] { return onScreen() == 4; }));
    // The rows are now for pages 1, 2 and 4. The shown row, page 4, moves from index 1 to 2, while
    // the PDF stays on page 2, where the binding was made.
    bindAt(2, 3);
    EXPECT_EQ(page()->shownIndex(), 2);
    EXPECT_EQ(page()->pageText(), s("原稿 4 页 · PDF 当前 2 页"));
    EXPECT_EQ(onScreen(), 2);
    std::vector<qint64> bound;
    for (const SourcePage& row : pageRows()) {
        if (row.mappingKind == s("manual")) {
            bound.push_back(row.pageNumber);
        }
    }
    // `pageRows()` sorts by page number, so the result is 2 then 4 although page 4 was bound
    // first.
    EXPECT_EQ(bound, (std::vector<qint64> { 2, 4 }));
}

TEST_F(SourcePageTest, ADocumentWithoutPagesShowsItsTextSnapshot)
{
    // The import source has a file name but no bytes, and the shown and original texts differ, so
    // the check below can tell which of them the snapshot uses.
    const QString id = await(study->importDocument(s("nb"), s("T"), s("shown text"), s("the original text"), s("txt"),
        StudyRepository::ImportSource { .fileName = s("a.txt") }));
    open(id, std::nullopt, std::nullopt);
    ASSERT_EQ(page()->state(), s("snapshot"));
    EXPECT_EQ(page()->snapshotHeading(), s("此资料保留了导入文本快照，未包含可还原的页面原稿。"));
    EXPECT_EQ(page()->snapshotText(), s("the original text"));
}

} // namespace
} // namespace kestrine::test
