// The bookshelf page on the real root view, with the service stub and a fake file selector.
#include "home/home_fixture.h"

#include "app/app_router.h"
#include "app/vellumix_app.h"
#include "features/books/presentation/bookshelf_page.h"
#include "shared/widgets/elided_label.h"
#include "shared/widgets/overlay_host.h"
#include "support/utf8.h"

#include <QLabel>
#include <QScrollBar>

using namespace kestrine;
using namespace kestrine::test;

namespace {

class BookshelfTest : public HomeTest {
protected:
    BookshelfPage* page() { return harness->app().findChild<BookshelfPage*>(); }
    void openShelf()
    {
        harness->router().go(s("/bookshelf"));
        harness->settle();
        // Both "list" and "empty" end the wait, so a test must still check which of the two it
        // got.
        ASSERT_TRUE(waitUntil([this] { return page() && page()->state() != s("loading"); }));
    }
};

} // namespace

TEST(BookshelfRows, SubtitleIsTheDescriptionElseTheSuffix)
{
    LearningMaterial material;
    material.fileSuffix = s("pdf");
    // The suffix is shown in capitals: "pdf" becomes "PDF".
    EXPECT_EQ(BookshelfPage::subtitleOf(material), s("PDF"));
    // The suffix is still set here, so this shows that the description takes precedence. With
    // neither, as in the last check, the subtitle is empty.
    material.description = s("About");
    EXPECT_EQ(BookshelfPage::subtitleOf(material), s("About"));
    EXPECT_EQ(BookshelfPage::subtitleOf(LearningMaterial {}), QString());
}

namespace {

struct ShelfUpload {
    const char* name;
    bool member;
};

// Lets GoogleTest print the case's name in its messages in place of the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const ShelfUpload& c)
{
    return out << c.name;
}

class BookshelfUploadTest : public BookshelfTest, public ::testing::WithParamInterface<ShelfUpload> { };

} // namespace

// A book goes out for the learner who pressed, with that learner's token (a member's own, the
// device's for the local learner); the shelf then shows that learner's books: a member's as the
// service lists them again, the local learner's local materials, not the upload.
TEST_P(BookshelfUploadTest, AnUploadGoesOutForTheLearnerWhoPressed)
{
    const ShelfUpload& c = GetParam();
    // Only the session differs between the two cases. The expected token is later worked out from
    // this same value.
    const std::optional<SessionSnapshot> session = c.member ? signedInSession() : SessionSnapshot::local();
    reply("GET", "/materials", Json::array());
    start(session);
    openShelf();
    EXPECT_EQ(page()->state(), s("empty"));
    EXPECT_EQ(page()->messageText(), s("书架空空如也，点击右下角导入 EPUB / PDF / TXT"));
    // Counted after the first load, so the local learner's case can show that the upload caused no
    // further listing.
    const size_t listed = stub.requestsTo("/api/materials").size();

    // The list's answer is changed only after the empty shelf has been seen. From here on, a shelf
    // that shows the book must have asked again.
    reply("GET", "/materials", Json::array({ Json { { "id", 9 }, { "name", "Guide.PDF" }, { "fileSuffix", "pdf" } } }));
    reply("POST", "/materials/book", Json { { "id", 9 }, { "name", "Guide.PDF" } });
    // The fake selector hands out queued answers, so this must be in place before importBook asks
    // for a file.
    selector->answers.push_back({ writeFile(s("Guide.PDF"), QByteArray("%PDF")), false });
    await(page()->importBook());
    ASSERT_TRUE(waitUntil([this] { return snackBar() == s("导入成功，正在解析章节"); })) << snackBar().toStdString();
    const auto uploads = stub.requestsTo("/api/materials/book");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].header("satoken"), ServiceSession::tokenOf(session));
    // The form's parts become a map by name. For the file part the file name is kept instead of
    // the bytes, so all three fields can be compared as plain text.
    std::map<std::string, std::string> fields;
    for (const StubPart& part : uploads[0].parts) {
        fields[part.name] = part.name == "file" ? part.fileName : part.content;
    }
    // The type is taken from the file name's ending, here "PDF" from "Guide.PDF".
    EXPECT_EQ(fields["type"], "PDF");
    EXPECT_EQ(fields["name"], "Guide.PDF");
    EXPECT_EQ(fields["file"], "Guide.PDF");
    if (c.member) {
        EXPECT_TRUE(waitUntil([this] { return page()->state() == s("list"); })) << page()->state().toStdString();
    } else {
        // Nothing is expected to change for the local learner, so there is nothing to wait for.
        // Settling first gives a stray reload the chance to show itself before the counts are
        // compared.
        harness->settle();
        EXPECT_EQ(page()->state(), s("empty"));
        EXPECT_EQ(stub.requestsTo("/api/materials").size(), listed);
    }
}

// The last argument names each case after its name field, so a failure reads "member" or
// "local_learner" and not 0 or 1. GoogleTest accepts just letters, digits and underscores in such
// names, and they must be unique.
INSTANTIATE_TEST_SUITE_P(Learners, BookshelfUploadTest,
    ::testing::Values(ShelfUpload { "local_learner", false }, ShelfUpload { "member", true }),
    [](const ::testing::TestParamInfo<ShelfUpload>& info) { return std::string(info.param.name); });

TEST_F(BookshelfTest, ASignedInLearnersShelfAndAFailedUpload)
{
    reply("GET", "/materials",
        Json::array({ Json { { "id", 3 }, { "name", "Server Book" }, { "fileSuffix", "epub" } },
            Json { { "id", 4 }, { "name", "Described" }, { "description", "Notes" } } }));
    stub.onJson("POST", "/api/materials/book", Json { { "code", 500 }, { "message", "too big" } });
    start(signedInSession());
    openShelf();
    ASSERT_EQ(page()->state(), s("list"));
    QStringList subtitles;
    for (ElidedLabel* label : page()->findChildren<ElidedLabel*>(s("bookshelfSubtitle"))) {
        subtitles << label->text();
    }
    // Sorted so the check doesn't depend on the order in which the labels are found.
    subtitles.sort();
    EXPECT_EQ(subtitles, (QStringList { s("EPUB"), s("Notes") }));

    selector->answers.push_back({ writeFile(s("noext"), QByteArray("x")), false });
    await(page()->importBook());
    ASSERT_TRUE(waitUntil([this] { return snackBar().startsWith(s("导入失败：")); }));
    const auto uploads = stub.requestsTo("/api/materials/book");
    ASSERT_EQ(uploads.size(), 1u);
    for (const StubPart& part : uploads[0].parts) {
        // "noext" has no ending to take a type from, so the upload goes out as EPUB. The request
        // is recorded even though the service refuses it.
        if (part.name == "type") {
            EXPECT_EQ(part.content, "EPUB");
        }
    }
}

// At phone width a long name is cut with an ellipsis: the rows, their chevrons and the page stay
// inside the window, and nothing scrolls sideways.
TEST_F(BookshelfTest, ALongNameIsCutAtPhoneWidth)
{
    const QString longName = s("A Remarkably Long Title Of A Book That Goes On And On Beyond Any Phone Screen");
    reply("GET", "/materials",
        Json::array({ Json { { "id", 3 }, { "name", longName.toStdString() },
            { "description", "An equally long description of the book that will never fit on one line" } } }));
    start(signedInSession(), QSize(400, 800));
    openShelf();
    ASSERT_EQ(page()->state(), s("list"));
    harness->settle();
    for (QScrollBar* bar : page()->findChildren<QScrollBar*>()) {
        if (bar->orientation() == Qt::Horizontal) {
            // A bar counts as sideways scrolling only if it is both visible and has some way to
            // move. One that is hidden or has an empty range is fine.
            EXPECT_FALSE(bar->isVisible() && bar->maximum() > bar->minimum());
        }
    }
    QWidget* row = page()->findChild<QWidget*>(s("bookshelfRow"));
    ASSERT_TRUE(row);
    // The row's place is converted to the page's coordinates, because its own position is relative
    // to its parent and can't be compared with the page's width.
    const QRect onPage(row->mapTo(page(), QPoint(0, 0)), row->size());
    EXPECT_LE(onPage.right(), page()->width()) << onPage.right();
    for (QWidget* child : row->findChildren<QWidget*>()) {
        // Children hidden within the row are skipped, since their geometry says nothing about what
        // is on the screen.
        if (child->isVisibleTo(row)) {
            EXPECT_LE(child->mapTo(page(), QPoint(child->width(), 0)).x(), page()->width());
        }
    }
    ElidedLabel* title = page()->findChild<ElidedLabel*>(s("bookshelfTitle"));
    ASSERT_TRUE(title);
    // The label keeps the full name as its text and cuts only what it draws, so the ellipsis is
    // looked for in the visible line.
    EXPECT_EQ(title->text(), longName);
    ASSERT_EQ(title->visibleLines().size(), 1);
    EXPECT_TRUE(title->visibleLines().front().endsWith(QChar(0x2026)));
}
