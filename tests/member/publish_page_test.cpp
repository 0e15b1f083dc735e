// The note publish page on the real root view offscreen, against a loopback stub: the request body
// with and without a cover, the cover upload and its failures, and one publish per press.
#include "core/navigation/locations.h"
#include "core/session/file_dialog_providers.h"
#include "features/community/presentation/note_publish_cover.h"
#include "features/community/presentation/note_publish_page.h"

#include "page_fixture.h"

#include "app/app_router.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVariantMap>

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// Answers every open dialog with the next path it was given (none once they are used up).
class PublishFileSelector final : public platform::FileSelector {
public:
    QStringList paths;
    // Counts cancelled dialogs too, which lets a test wait for a dialog that changes nothing on
    // the page.
    int opened = 0;

    QCoro::Task<std::optional<QString>> openFile(platform::FileDialogOptions) override
    {
        ++opened;
        // An empty queue plays the learner cancelling the dialog.
        if (paths.isEmpty()) {
            co_return std::nullopt;
        }
        co_return paths.takeFirst();
    }
    QCoro::Task<QStringList> openFiles(platform::FileDialogOptions) override { co_return QStringList(); }
    QCoro::Task<std::optional<QString>> pickFolder(platform::FileDialogOptions) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> saveFileLocation(platform::FileDialogOptions) override
    {
        co_return std::nullopt;
    }
};

// Members are built in this order: the selector must exist before the page fixture, whose
// overrides take it.
struct PublishPageFixture {
    std::shared_ptr<PublishFileSelector> selector = std::make_shared<PublishFileSelector>();
    QTemporaryDir dir;
    PageFixture f { signedInSession(),
        { fileSelectorProvider.overrideWithValue(std::shared_ptr<platform::FileSelector>(selector)) } };

    // Sets replies under which a publish succeeds; a test replaces them by calling answer() again.
    // Starting on the community page gives the publish page a place to return to, which closed()
    // checks.
    PublishPageFixture()
    {
        f.answer("POST", "/api/discuss/notes", ok({ { "id", 41 } }));
        f.answer("POST", "/api/files/upload", ok({ { "url", "/uploads/covers/c1.png" } }));
        f.go(locations::community());
    }

    // Pushes over the community page instead of replacing it. The extra carries the starting texts
    // as a map with the keys title and content.
    void open(std::any extra = {})
    {
        f.harness().router().push(locations::notePublish(), std::move(extra));
        f.harness().settle();
    }
    // Looked up afresh on each call and null once the page is gone, so a pointer kept by a test
    // must not be used after closing.
    NotePublishPage* page() { return f.find<NotePublishPage>(); }
    // Writes a real 40 by 20 picture into the temporary folder. QImage takes the format from the
    // name's suffix, and the same name is later expected in the upload.
    QString coverFile(const char* name)
    {
        const QString path = dir.filePath(s(name));
        QImage image(40, 20, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        image.save(path);
        return path;
    }
    // The path is queued before the click, since the selector would otherwise report a cancelled
    // dialog. The wait covers the time until the page has taken the file.
    void pickCover(const QString& path)
    {
        selector->paths << path;
        QTest::mouseClick(page()->cover(), Qt::LeftButton);
        waitUntil([&] { return page()->coverFile() == path; });
    }
    void publish() { QTest::mouseClick(page()->publishButton(), Qt::LeftButton); }
    std::vector<StubRequest> notes() const { return f.stub.requestsTo("/api/discuss/notes"); }
    // Needs both the page destroyed and the router back at the community page; returns false if
    // that does not happen in time.
    bool closed()
    {
        return waitUntil([this] { return !page() && f.harness().router().location() == s("/community"); });
    }
};

TEST(NotePublishPage, OpenedWithTheWorkspacesTextsAndPublishedWithoutACover)
{
    PublishPageFixture p;
    p.open(QVariantMap { { QStringLiteral("title"), s("  Reading notes ") },
        { QStringLiteral("content"), s("\n# Heading\n\nText  \n") } });
    NotePublishPage* page = p.page();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->titleField()->text(), s("  Reading notes "));
    EXPECT_EQ(page->descriptionField()->text(), QString());
    EXPECT_EQ(page->contentField()->toPlainText(), s("\n# Heading\n\nText  \n"));
    EXPECT_EQ(page->priceSlider()->value(), 0);
    EXPECT_EQ(page->noteType(), s("SINGLE"));
    EXPECT_FALSE(page->cover()->hasCover());
    EXPECT_TRUE(page->publishButton()->isEnabled());

    // Only the outer spaces go: the request below keeps the space before B1. The title and content
    // are trimmed the same way, while their fields still show the untrimmed text.
    page->tagsField()->setText(s(" 科技, B1,商业 "));
    p.publish();
    ASSERT_TRUE(waitUntil([&] { return p.notes().size() == 1; }));
    // Compared as raw text, so the order of the keys and the price written as 0.0 count too.
    // Without a cover there is no coverImage key at all.
    EXPECT_EQ(p.notes().front().body,
        R"({"title":"Reading notes","content":"# Heading\n\nText","description":"","price":0.0,"tags":"科技, B1,商业","noteType":"SINGLE","hasAttachment":false,"packageItems":[]})");
    EXPECT_EQ(p.f.requests("/api/files/upload"), 0u);
    ASSERT_TRUE(p.closed());
    EXPECT_EQ(p.f.snackBar(), s("已发布"));
}

TEST(NotePublishPage, ATitleOfSpacesSendsNothing)
{
    PublishPageFixture p;
    p.open(QVariantMap { { QStringLiteral("title"), 5 } }); // not a text: an empty page
    ASSERT_TRUE(p.page());
    EXPECT_EQ(p.page()->titleField()->text(), QString());
    // An ideographic space between two plain ones: trimming must treat it as blank as well, or the
    // title would pass as filled in.
    p.page()->titleField()->setText(s(" \u3000 "));
    p.publish();
    ASSERT_TRUE(waitUntil([&] { return p.f.snackBar() == s("请填写标题"); }));
    p.f.harness().settle();
    // Requests to other routes do not matter here; the check holds as long as no note was posted.
    EXPECT_TRUE(p.f.stub.requests().empty() || p.notes().empty());
    EXPECT_TRUE(p.page());
}

// Three presses in turn: the upload fails, then the upload works but the note is refused, then the
// note is accepted. That makes two uploads and two notes in all.
TEST(NotePublishPage, ACoverIsUploadedOnceAndKeptAcrossAFailedPublish)
{
    PublishPageFixture p;
    p.open();
    NotePublishPage* page = p.page();
    ASSERT_TRUE(page);
    page->titleField()->setText(s("With cover"));
    page->descriptionField()->setText(s(" 简介 "));
    // The second entry is sent as PACKAGE in the final body.
    page->typeBox()->setCurrentIndex(1);
    page->priceSlider()->setValue(page->priceSlider()->maximum());
    EXPECT_EQ(page->priceSlider()->maximum(), 199);
    EXPECT_EQ(page->priceValue()->text(), s("199"));

    // Picking does not upload; cancelling the picker changes nothing.
    const QString first = p.coverFile("first.png");
    p.pickCover(first);
    EXPECT_TRUE(page->cover()->hasCover());
    // The selector has no path left, so this second dialog ends as cancelled.
    QTest::mouseClick(page->cover(), Qt::LeftButton);
    // Without this wait the checks below could pass before the dialog had even been asked for.
    ASSERT_TRUE(waitUntil([&] { return p.selector->opened == 2; }));
    EXPECT_EQ(page->coverFile(), first);
    EXPECT_EQ(p.f.requests("/api/files/upload"), 0u);

    // A failed upload creates no note and keeps the picture for the next press.
    p.f.answer("POST", "/api/files/upload", Json { { "code", 500 }, { "message", "存储不可用" } });
    p.publish();
    ASSERT_TRUE(waitUntil([&] { return p.f.snackBar() == s("封面上传失败，请重试"); }));
    // The message alone is not enough: a press on a button that is still disabled would be lost.
    ASSERT_TRUE(waitUntil([&] { return page->publishButton()->isEnabled(); }));
    EXPECT_TRUE(p.notes().empty());
    EXPECT_EQ(page->coverAddress(), QString());
    // Cleared so that the next wait reads the message of the next press.
    p.f.overlays()->clearSnackBars();

    // Uploaded, then the publish fails: the address stays and is not uploaded again.
    p.f.answer("POST", "/api/files/upload", ok({ { "url", "/uploads/covers/c1.png" } }));
    p.f.answer("POST", "/api/discuss/notes", Json { { "code", 400 }, { "message", "标题重复" } });
    p.publish();
    ASSERT_TRUE(waitUntil([&] { return p.f.snackBar() == s("发布失败：ValidationFailure: 标题重复"); }));
    // One refused upload and one accepted, both of the same picture.
    EXPECT_EQ(p.f.requests("/api/files/upload"), 2u);
    const auto upload = p.f.stub.requestsTo("/api/files/upload").back();
    ASSERT_EQ(upload.parts.size(), 1u);
    EXPECT_EQ(upload.parts[0].fileName, "first.png");
    // The service replies with a path only; the page holds it joined to the service's origin, and
    // that full address goes into the note.
    EXPECT_EQ(page->coverAddress(), p.f.stub.origin() + s("/uploads/covers/c1.png"));
    p.f.overlays()->clearSnackBars();

    p.f.answer("POST", "/api/discuss/notes", ok({ { "id", 41 } }));
    p.publish();
    ASSERT_TRUE(p.closed());
    // Still two: the third press reused the held address.
    EXPECT_EQ(p.f.requests("/api/files/upload"), 2u);
    ASSERT_EQ(p.notes().size(), 2u);
    EXPECT_EQ(p.notes().back().body,
        R"({"title":"With cover","content":"","coverImage":")" + p.f.stub.origin().toStdString()
            + R"(/uploads/covers/c1.png","description":"简介","price":199.0,"tags":"","noteType":"PACKAGE","hasAttachment":false,"packageItems":[]})");
}

TEST(NotePublishPage, AnotherPictureIsUploadedAgainAndARemovedCoverIsNotSent)
{
    PublishPageFixture p;
    p.open(QVariantMap { { QStringLiteral("title"), s("T") } });
    NotePublishPage* page = p.page();
    ASSERT_TRUE(page);
    // Every note in this test is refused, which keeps the page open for the next press.
    p.f.answer("POST", "/api/discuss/notes", Json { { "code", 500 } });
    p.pickCover(p.coverFile("a.png"));
    p.publish();
    // The count shows that the request arrived, the enabled button that its reply was handled and
    // the page takes another press.
    ASSERT_TRUE(waitUntil([&] { return p.notes().size() == 1 && page->publishButton()->isEnabled(); }));
    EXPECT_FALSE(page->coverAddress().isEmpty());

    // Another picture clears the held address: the next press uploads it.
    p.pickCover(p.coverFile("b.png"));
    // The address is dropped on picking, before any press, so a note cannot carry the address of
    // the earlier picture.
    EXPECT_EQ(page->coverAddress(), QString());
    p.publish();
    ASSERT_TRUE(waitUntil([&] { return p.notes().size() == 2 && page->publishButton()->isEnabled(); }));
    EXPECT_EQ(p.f.requests("/api/files/upload"), 2u);
    EXPECT_EQ(p.f.stub.requestsTo("/api/files/upload").back().parts.at(0).fileName, "b.png");

    // Removed: neither the file nor the address stays, and the note goes without a cover key.
    QTest::mouseClick(page->cover()->removeButton(), Qt::LeftButton);
    EXPECT_FALSE(page->cover()->hasCover());
    EXPECT_EQ(page->coverFile(), QString());
    EXPECT_EQ(page->coverAddress(), QString());
    p.publish();
    ASSERT_TRUE(waitUntil([&] { return p.notes().size() == 3; }));
    // The key must be missing, not present with an empty value.
    EXPECT_EQ(p.notes().back().json().contains("coverImage"), false);
    EXPECT_EQ(p.f.requests("/api/files/upload"), 2u);
}

TEST(NotePublishPage, ADoublePressPublishesOnce)
{
    PublishPageFixture p;
    p.open(QVariantMap { { QStringLiteral("title"), s("Once") } });
    ASSERT_TRUE(p.page());
    // Declared after the fixture and so destroyed before it: if a check ends the test early, the
    // held request is let go before the stub is stopped.
    RouteGate gate;
    gate.close();
    p.f.answer("POST", "/api/discuss/notes", ok({ { "id", 41 } }), &gate);
    p.publish();
    // Comes with no wait after the first press, so the page has to refuse it before any reply
    // exists.
    p.publish();
    // The stub lists a request while its handler is still held at the gate, so the page can be
    // examined in the middle of publishing.
    ASSERT_TRUE(waitUntil([&] { return p.notes().size() == 1; }));
    EXPECT_FALSE(p.page()->publishButton()->isEnabled());
    EXPECT_TRUE(p.page()->isPublishing());
    p.publish();
    // Settling with the gate still closed gives the third press time to show any effect before the
    // reply closes the page.
    p.f.harness().settle();
    gate.open();
    ASSERT_TRUE(p.closed());
    EXPECT_EQ(p.notes().size(), 1u);
}

TEST(NotePublishPage, TheContentFieldGrowsToEightLines)
{
    PublishPageFixture p;
    p.open();
    QPlainTextEdit* content = p.page()->contentField();
    // The height of the empty field is the base for the comparisons.
    const int one = content->height();
    content->setPlainText(s("1\n2\n3"));
    // Heights are read straight after setting the text, without settling, so the field must resize
    // within that call.
    const int three = content->height();
    content->setPlainText(s("1\n2\n3\n4\n5\n6\n7\n8"));
    const int eight = content->height();
    content->setPlainText(s("1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12"));
    EXPECT_LT(one, three);
    EXPECT_LT(three, eight);
    // Twelve lines are no taller than eight.
    EXPECT_EQ(content->height(), eight);
}

} // namespace
