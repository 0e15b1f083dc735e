/*
 * Tests the note attachments feature from its pure helpers up to the whole panel tab. The first
 * cases call the size, kind and download-name functions directly, then the file writer on a
 * temporary folder. The later ones go through AttachmentsTabTest: open() seeds a note with an
 * attachment and waits for its row, choose() taps that row and presses a button of the sheet, and
 * the test then looks at the snack bar, the modal, the pushed page or the downloads folder. The
 * local session is the default, so those tests can also check that the service stub saw no
 * request; the service tests sign in and stub the download path. Most results arrive
 * asynchronously, which is why the checks wait for a state first.
 */
#include "notes/right_panel_fixture.h"

#include "core/design_system/icons/material_icons.h"
#include "core/errors/app_failure.h"
#include "core/storage/app_paths.h"
#include "core/storage/storage_providers.h"
#include "features/notes/data/attachment_download.h"
#include "features/notes/presentation/library/notes_attachment_kinds.h"
#include "features/notes/presentation/library/notes_attachment_preview.h"
#include "features/notes/presentation/library/notes_attachments_tab.h"
#include "features/notes/presentation/library/notes_panel_list_view.h"
#include "features/notes/presentation/library/notes_right_panel_style.h"
#include "shared/pdf/pdf_viewer.h"
#include "support/app_harness.h"
#include "support/pdf_pages.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;

namespace {

using Tab = NotesRightPanel::Tab;
using ListState = NotesPanelListView::State;

// A file that cannot be opened reads as "<missing>", so a failed comparison tells an absent file
// from an empty one.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Encodes a real picture, because the image preview has to decode the bytes, not just accept the
// ".png" ending.
QByteArray pngBytes()
{
    QImage image(40, 20, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Hidden files are asked for explicitly, since a name such as ".env" would otherwise be left out
// on systems that hide dot files. Sorting by name lets the tests compare against a fixed list.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// The tab of a local note "n1" whose attachment folder holds `name`.
struct AttachmentsTabTest {
    explicit AttachmentsTabTest(std::optional<SessionSnapshot> session = SessionSnapshot::local())
        : t(std::move(session))
    {
    }

    // The row, the note file and the attachment are all written before the panel opens, so its
    // first load already finds them. The wait uses EXPECT because a gtest ASSERT cannot be used in
    // a function that returns a value; on a timeout the tab is still returned and the test goes
    // on.
    NotesAttachmentsTab* open(const QString& name, const QByteArray& bytes)
    {
        t.notes.addNote(s("n1"), std::nullopt);
        t.notes.writeNoteFile(s("n1"), s("# N"));
        t.notes.writeAttachmentFile(s("n1"), name, bytes);
        NotesRightPanel* panel = t.openPanel(s("n1"), std::nullopt, Tab::Attachment, QSize(390, 700));
        NotesAttachmentsTab* tab = panel->attachmentsTab();
        EXPECT_TRUE(waitUntil([tab] { return tab->listView()->state() == ListState::Items; }));
        return tab;
    }

    // Taps the first row and presses the sheet's button `buttonName`.
    void choose(NotesAttachmentsTab* tab, const char* buttonName)
    {
        QTest::mouseClick(tab->listView()->items().front(), Qt::LeftButton, {}, QPoint(10, 10));
        // The sheet does not have to be there right after the click, so its content is awaited
        // before the button is looked up by object name. A failed ASSERT leaves only this helper;
        // the calling test continues.
        ASSERT_TRUE(waitUntil([this] { return t.host->topModalContent() != nullptr; }));
        auto* button = t.host->topModalContent()->findChild<QPushButton*>(QString::fromUtf8(buttonName));
        ASSERT_NE(button, nullptr) << buttonName;
        button->click();
    }

    QString downloads() { return await(t.notes.container->read(appPathsProvider)->downloads()); }

    RightPanelFixture t;
};

} // namespace

TEST(NotesAttachmentSizes, ReadInBytesKilobytesAndMegabytes)
{
    // The cases sit on both sides of each unit change and each rounding step. 1075 / 1024 is
    // 1.0498 and shows as 1.0, while 1076 / 1024 is 1.0508 and shows as 1.1. One byte below a
    // megabyte stays in kilobytes and rounds up to "1024.0 KB". Megabytes are the largest unit, so
    // 5 GiB reads as 5120.0 MB, a count that also needs 64 bits.
    const struct {
        qint64 bytes;
        const char* text;
    } cases[] = {
        { 0, "0 B" },
        { 1023, "1023 B" },
        { 1024, "1.0 KB" },
        { 1536, "1.5 KB" },
        { 1075, "1.0 KB" },
        { 1076, "1.1 KB" },
        { 1048575, "1024.0 KB" },
        { 1048576, "1.0 MB" },
        { 1572864, "1.5 MB" },
        { 5LL * 1024 * 1024 * 1024, "5120.0 MB" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatAttachmentSize(c.bytes), s(c.text)) << c.bytes;
    }
}

TEST(NotesAttachmentKinds, FollowTheEndingWhateverItsCase)
{
    // Preview kind and icon are decided separately: an SVG previews as an image yet keeps the
    // generic file icon, and a .docx has an icon of its own but no preview. A name without an
    // ending gets neither.
    const struct {
        const char* name;
        AttachmentPreviewKind kind;
        char16_t icon;
    } cases[] = {
        { "a.PNG", AttachmentPreviewKind::Image, icons::kImage },
        { "b.svg", AttachmentPreviewKind::Image, icons::kInsertDriveFile },
        { "c.pdf", AttachmentPreviewKind::Pdf, rightpanel::kIconPictureAsPdf },
        { "d.md", AttachmentPreviewKind::Text, icons::kInsertDriveFile },
        { "e.cpp", AttachmentPreviewKind::Text, icons::kInsertDriveFile },
        { "f.docx", AttachmentPreviewKind::None, icons::kDescription },
        { "g.xlsx", AttachmentPreviewKind::None, icons::kTableChart },
        { "h.zip", AttachmentPreviewKind::None, rightpanel::kIconArchive },
        { "README", AttachmentPreviewKind::None, icons::kInsertDriveFile },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(attachmentPreviewKind(s(c.name)), c.kind) << c.name;
        EXPECT_EQ(attachmentIconGlyph(s(c.name)), c.icon) << c.name;
    }
}

TEST(NotesAttachmentDownload, NumbersTheUnnumberedName)
{
    // The number goes before the last dot, so "archive.tar.gz" becomes "archive.tar_1.gz". A
    // leading dot does not start an ending, which keeps ".env" whole as ".env_1", while a dot at
    // the very end does and stays last.
    const struct {
        const char* name;
        int n;
        const char* candidate;
    } cases[] = {
        { "a.pdf", 1, "a_1.pdf" },
        { "a.pdf", 2, "a_2.pdf" },
        { "README", 1, "README_1" },
        { ".env", 1, ".env_1" },
        { "archive.tar.gz", 1, "archive.tar_1.gz" },
        { "trailing.", 3, "trailing_3." },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(attachmentDownloadCandidate(s(c.name), c.n), s(c.candidate)) << c.name;
    }
    // Both slash styles separate folders on every platform, even mixed in one name: after the last
    // separator of a\b/c\y.txt only y.txt is left.
    EXPECT_EQ(attachmentDownloadBaseName(s("../x.txt")), s("x.txt"));
    EXPECT_EQ(attachmentDownloadBaseName(s("a\\b/c\\y.txt")), s("y.txt"));
}

TEST(NotesAttachmentDownload, TakesTheFirstFreeNameAndNeverOverwrites)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    // Only "a_1.pdf" is taken at first. The first save therefore gets the plain name, the second
    // finds "a.pdf" and "a_1.pdf" in use and moves on to "a_2.pdf", and the third gets "a_3.pdf".
    QFile existing(QDir(folder).filePath(s("a_1.pdf")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("keep me");
    existing.close();

    EXPECT_EQ(writeAttachmentDownload(folder, s("a.pdf"), "one"), QDir(folder).filePath(s("a.pdf")));
    EXPECT_EQ(writeAttachmentDownload(folder, s("sub/a.pdf"), "two"), QDir(folder).filePath(s("a_2.pdf")));
    EXPECT_EQ(writeAttachmentDownload(folder, s("..\\a.pdf"), "three"), QDir(folder).filePath(s("a_3.pdf")));
    EXPECT_EQ(readFile(QDir(folder).filePath(s("a.pdf"))), "one");
    EXPECT_EQ(readFile(QDir(folder).filePath(s("a_1.pdf"))), "keep me");
    EXPECT_EQ(readFile(QDir(folder).filePath(s("a_2.pdf"))), "two");

    // The folder part of a name is dropped before the path is built, so "../x.txt" lands inside
    // the folder and not in its parent.
    EXPECT_EQ(writeAttachmentDownload(folder, s("../x.txt"), "x"), QDir(folder).filePath(s("x.txt")));
    EXPECT_EQ(writeAttachmentDownload(folder, s(".env"), "e"), QDir(folder).filePath(s(".env")));
    EXPECT_EQ(writeAttachmentDownload(folder, s(".env"), "e"), QDir(folder).filePath(s(".env_1")));
    EXPECT_EQ(filesIn(folder),
        QStringList({ s(".env"), s(".env_1"), s("a.pdf"), s("a_1.pdf"), s("a_2.pdf"), s("a_3.pdf"), s("x.txt") }));
}

TEST(NotesAttachmentDownload, RefusesNamesThatNameNoFile)
{
    QTemporaryDir dir;
    // Each of these ends in nothing, "." or ".." once its folder part is cut off, so no file name
    // is left to write to. The writer must throw before it creates anything.
    for (const char* name : { "", ".", "..", "a/..", "dir/", "c:\\x\\.." }) {
        EXPECT_THROW(writeAttachmentDownload(dir.path(), s(name), "x"), ArgumentError) << name;
    }
    EXPECT_TRUE(filesIn(dir.path()).isEmpty());
    // An empty name would point at the folder itself, which exists, so numbering it would lead to
    // "_1". This checks that no such file appears.
    EXPECT_FALSE(QFile::exists(QDir(dir.path()).filePath(s("_1"))));
}

// Twelve saves of one name run on the thread pool. Looking for a free name and then opening it as
// two separate steps would let two threads settle on the same one, so claiming the name has to be
// a single step.
TEST(NotesAttachmentDownload, SavesAtOnceNeverShareAName)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    std::vector<QFuture<QString>> saves;
    for (int i = 0; i < 12; ++i) {
        const QByteArray content = QByteArray::number(i);
        saves.push_back(
            QtConcurrent::run([folder, content] { return writeAttachmentDownload(folder, s("r.txt"), content); }));
    }
    QSet<QString> paths;
    QSet<QByteArray> contents;
    // result() blocks until that save is done. Twelve distinct paths show that no name was handed
    // out twice, and twelve distinct contents show that no save overwrote another.
    for (QFuture<QString>& save : saves) {
        const QString path = save.result();
        paths.insert(path);
        contents.insert(readFile(path));
    }
    EXPECT_EQ(paths.size(), 12);
    EXPECT_EQ(contents.size(), 12);
    EXPECT_EQ(filesIn(folder).size(), 12);
}

TEST(NotesAttachmentsTabSaving, CopiesIntoTheDownloadsFolderUnderAFreeName)
{
    AttachmentsTabTest a;
    const QByteArray pdf = pdfOfPages(1);
    NotesAttachmentsTab* tab = a.open(s("a.pdf"), pdf);
    const QString folder = a.downloads();
    // The plain name is already taken by another file, so the copy has to go to "a_1.pdf" and
    // leave "mine" as it was.
    QFile existing(QDir(folder).filePath(s("a.pdf")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("mine");
    existing.close();

    a.choose(tab, "attachmentSave");
    EXPECT_EQ(a.t.waitForSnackBar(), s("已保存: a_1.pdf"));
    EXPECT_EQ(readFile(QDir(folder).filePath(s("a.pdf"))), "mine");
    EXPECT_EQ(readFile(QDir(folder).filePath(s("a_1.pdf"))), pdf);
    // The bytes come from the note's own folder; a local session must not reach the service for
    // them.
    EXPECT_TRUE(a.t.notes.stub.requests().empty());
}

TEST(NotesAttachmentsTabSaving, ALocalLearnersMissingFileFailsWithoutAskingTheService)
{
    AttachmentsTabTest a;
    NotesAttachmentsTab* tab = a.open(s("gone.txt"), "x");
    // The files go only after the row is on screen, so the tab still offers the attachment and the
    // read itself has to discover that it is gone.
    QFile::remove(QDir(a.t.notes.notesFolder()).filePath(s("n1/gone.txt")));
    QDir(a.t.notes.notesFolder()).removeRecursively();
    a.choose(tab, "attachmentSave");
    EXPECT_EQ(a.t.waitForSnackBar(), s("下载失败: 本地附件不存在"));
    EXPECT_TRUE(filesIn(a.downloads()).isEmpty());
    EXPECT_TRUE(a.t.notes.stub.requests().empty());
}

TEST(NotesAttachmentsTabSheet, OffersAPreviewOnlyForPicturesPdfAndText)
{
    const struct {
        const char* name;
        bool preview;
    } cases[] = { { "a.docx", false }, { "b.zip", false }, { "c.md", true }, { "d.PNG", true }, { "e.svg", true } };
    // Each name gets a harness of its own, so no sheet or note of the previous case is left over.
    // The content is just "x", which shows that the choice rests on the name alone: "e.svg" offers
    // a preview although it holds no drawing.
    for (const auto& c : cases) {
        AttachmentsTabTest a;
        NotesAttachmentsTab* tab = a.open(s(c.name), "x");
        QTest::mouseClick(tab->listView()->items().front(), Qt::LeftButton, {}, QPoint(10, 10));
        ASSERT_TRUE(waitUntil([&a] { return a.t.host->topModalContent() != nullptr; }));
        QWidget* sheet = a.t.host->topModalContent();
        EXPECT_EQ(sheet->findChild<QPushButton*>(s("attachmentPreview")) != nullptr, c.preview) << c.name;
        EXPECT_NE(sheet->findChild<QPushButton*>(s("attachmentSave")), nullptr) << c.name;
    }
}

TEST(NotesAttachmentsTabPreview, APdfOpensOnAPageOfItsOwn)
{
    AttachmentsTabTest a;
    NotesAttachmentsTab* tab = a.open(s("book.pdf"), pdfOfPages(2));
    a.choose(tab, "attachmentPreview");
    // A PDF is pushed as a page through the navigator instead of opening as a modal, and the
    // viewer loads the document afterwards. Its page count is therefore read only once its status
    // is Ready.
    ASSERT_TRUE(waitUntil([&a] { return !a.t.navigator.pages.empty(); }));
    auto* page = qobject_cast<NotesPdfPreviewPage*>(a.t.navigator.pages.front().data());
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->viewer(), nullptr);
    ASSERT_TRUE(waitUntil([page] { return page->viewer()->status() == PdfViewer::Status::Ready; }));
    EXPECT_EQ(page->viewer()->pageCount(), 2);
    EXPECT_EQ(page->title()->text(), s("book.pdf"));
    // The picture is written only when the environment names a folder for it; a normal run skips
    // this.
    if (!qgetenv("KESTRINE_SCREENSHOT_DIR").isEmpty()) {
        page->grab().save(
            QDir(QString::fromLocal8Bit(qgetenv("KESTRINE_SCREENSHOT_DIR"))).filePath(s("panel_pdf.png")));
    }
    page->closeButton()->click();
    EXPECT_EQ(a.t.navigator.pops, 1);
}

TEST(NotesAttachmentsTabPreview, TextWithBrokenUtf8ShowsReplacementCharacters)
{
    AttachmentsTabTest a;
    // Neither 0xFF nor 0xFE can occur in UTF-8, so each becomes one U+FFFD. The space after \xfe
    // matters in the source: a hex escape takes in every hex digit that follows, and the "e" of
    // "end" is one.
    NotesAttachmentsTab* tab = a.open(s("log.txt"), QByteArray("ok \xff\xfe end"));
    a.choose(tab, "attachmentPreview");
    // The action sheet is itself the top modal until the preview replaces it, so the wait is for
    // the type of the content and not just for any modal.
    ASSERT_TRUE(waitUntil([&a] { return qobject_cast<NotesTextPreview*>(a.t.host->topModalContent()); }));
    auto* preview = qobject_cast<NotesTextPreview*>(a.t.host->topModalContent());
    EXPECT_EQ(preview->textView()->toPlainText(), s("ok \uFFFD\uFFFD end"));
    EXPECT_EQ(preview->textView()->height(), 400);
    a.t.saveShot(s("panel_text_preview.png"));
    preview->closeButton()->click();
    ASSERT_TRUE(waitUntil([&a] { return a.t.host->modalCount() == 0; }));
}

TEST(NotesAttachmentsTabPreview, PicturesOpenInTheViewerAndBadOnesSaySo)
{
    AttachmentsTabTest a;
    NotesAttachmentsTab* tab = a.open(s("red.png"), pngBytes());
    a.choose(tab, "attachmentPreview");
    ASSERT_TRUE(waitUntil([&a] { return qobject_cast<NotesImagePreview*>(a.t.host->topModalContent()); }));
    auto* preview = qobject_cast<NotesImagePreview*>(a.t.host->topModalContent());
    EXPECT_EQ(preview->caption()->text(), s("red.png"));
    EXPECT_FALSE(preview->view()->scene()->items().isEmpty());
    a.t.saveShot(s("panel_image_preview.png"));
    preview->closeButton()->click();
    ASSERT_TRUE(waitUntil([&a] { return a.t.host->modalCount() == 0; }));

    // A second harness keeps this case apart from the first. The ".jpg" ending is enough to offer
    // the preview, so the failure shows only when the bytes are decoded, and it ends in a snack
    // bar.
    AttachmentsTabTest b;
    tab = b.open(s("broken.jpg"), "not a picture");
    b.choose(tab, "attachmentPreview");
    EXPECT_EQ(b.t.waitForSnackBar(), s("预览失败: 无法识别的图片"));
}

TEST(NotesAttachmentsTabPreview, AnSvgOpensInTheViewer)
{
    AttachmentsTabTest a;
    NotesAttachmentsTab* tab = a.open(s("shape.svg"),
        "<svg xmlns='http://www.w3.org/2000/svg' width='20' height='10'><rect width='20' height='10' "
        "fill='blue'/></svg>");
    a.choose(tab, "attachmentPreview");
    ASSERT_TRUE(waitUntil([&a] { return qobject_cast<NotesImagePreview*>(a.t.host->topModalContent()); }));
}

TEST(NotesAttachmentsTabService, DownloadsByTheServicesIdsNeverTheRowIds)
{
    AttachmentsTabTest a(signedInSession());
    // The article has a row id and the service id 55, and the attachment below has a row id and
    // the service id 9. Only the path built from 55 and 9 is stubbed, so a request made with row
    // ids would not get the file.
    const qint64 article = a.t.notes.addArticle(ArticlesCompanion::insert({ .sourceType = QStringLiteral("NOTE") },
        { .title = std::optional<QString>(s("Bound")), .serverArticleId = std::optional<qint64>(55) }));
    await(a.t.notes.db->insert(AttachmentsCompanion::insert({ .fileName = s("s.txt"), .fileSize = 2 },
        { .articleId = std::optional<qint64>(article), .serverAttachmentId = std::optional<qint64>(9) })));
    // The service lists no attachments here, so the row shown is the one inserted into the
    // database above.
    a.t.notes.reply("GET", "/articles/55/attachments", Json::array());
    a.t.notes.reply("GET", "/sentences", Json::array());
    a.t.notes.reply("GET", "/vocabulary/article/55", Json::array());
    a.t.notes.stub.on("GET", "/api/articles/55/attachments/9/download",
        [](const StubRequest&) { return StubResponse::text("from service"); });
    NotesRightPanel* panel = a.t.openPanel(std::nullopt, article, Tab::Attachment);
    NotesAttachmentsTab* tab = panel->attachmentsTab();
    ASSERT_TRUE(waitUntil([tab] { return tab->listView()->state() == ListState::Items; }));
    a.choose(tab, "attachmentSave");
    EXPECT_EQ(a.t.waitForSnackBar(), s("已保存: s.txt"));
    EXPECT_EQ(readFile(QDir(a.downloads()).filePath(s("s.txt"))), "from service");
}

TEST(NotesAttachmentsTabService, AReadOutlivesItsTab)
{
    AttachmentsTabTest a(signedInSession());
    const qint64 article = a.t.notes.addArticle(ArticlesCompanion::insert({ .sourceType = QStringLiteral("NOTE") },
        { .title = std::optional<QString>(s("Bound")), .serverArticleId = std::optional<qint64>(55) }));
    a.t.notes.stub.on("GET", "/api/articles/55/attachments/9/download",
        [](const StubRequest&) { return StubResponse::text("from service"); });
    const AttachmentInfo attachment { .id = 9, .articleId = article, .fileName = s("s.txt"), .fileSize = 12 };
    // Saving and previewing both keep working after an await, so each is checked with its tab
    // deleted while the read is under way.
    for (const bool save : { false, true }) {
        auto* tab = new NotesAttachmentsTab(a.t.context(), a.t.window.get());
        // A note id first: the read looks for the local file before it asks the service.
        tab->setSource(s("n1"), article, false);
        // The task is kept apart from the tab so that it can still be awaited after the delete. It
        // is moved into await because a QCoro task cannot be copied.
        QCoro::Task<> reading = save ? tab->saveCopy(attachment) : tab->preview(attachment);
        // The panel builds its tabs again while the read is on its way.
        delete tab;
        await(std::move(reading));
    }
    // Two requests show that both reads went on to the service after the tab was gone. Their
    // results are dropped: no message, no modal and no file.
    EXPECT_EQ(a.t.notes.stub.requestsTo("/api/articles/55/attachments/9/download").size(), size_t(2));
    EXPECT_TRUE(a.t.host->currentSnackBarText().isEmpty());
    EXPECT_EQ(a.t.host->modalCount(), 0);
    EXPECT_TRUE(filesIn(a.downloads()).isEmpty());
}
