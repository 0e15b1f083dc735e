// Sharing from the editor column (the fallbacks recorded by a fake share sheet).
#include "editor/notes_column_fixture.h"

#include "features/notes/data/wechat_share_service.h"
#include "features/notes/notes_providers.h"
#include "features/notes/presentation/column/notes_editor_column.h"
#include "features/notes/presentation/column/notes_share.h"
#include "support/app_harness.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// Puts the text in note "s", opens it without a row id, runs the column's share action and returns
// the dialog on top. The cast gives null when that dialog is of another type or there is none, so
// callers check the pointer before they use it.
NotesShareSheet* openShare(NotesColumnFixture& fixture, const QString& text)
{
    fixture.writeNote("s", text);
    fixture.open("s", std::nullopt);
    fixture.column->onShare();
    return qobject_cast<NotesShareSheet*>(fixture.topDialog());
}

// A WeChat SDK that records the messages and accepts only the first.
class AcceptingOnceWechatSdk final : public platform::WechatSdk {
public:
    // Messages in call order. The refused one is kept as well, so a test can check what the
    // service tried to send in both scenes.
    std::vector<platform::WechatWebPageMessage> sent;
    QCoro::Task<bool> isInstalled() override { co_return true; }
    QCoro::Task<bool> sendWebPage(platform::WechatWebPageMessage message) override
    {
        sent.push_back(std::move(message));
        // The size is read after the push: the first call sees 1 and answers true, the second sees
        // 2 and answers false.
        co_return sent.size() == 1;
    }
};

TEST(NotesColumnShareTest, WechatFallsBackToTheShareSheet)
{
    struct Case {
        bool link;
        QString expected;
    };
    // Without a link the title is followed by a blank line and the whole markdown, heading
    // included. With a link the title and the address sit on adjacent lines.
    for (const Case& test : { Case { false, "T\n\n# T\nbody" }, Case { true, "T\nhttps://h.example:8443/s/abc" } }) {
        // A fixture per case keeps the recorded texts and the stub's requests of one case out of
        // the counts of the next.
        NotesColumnFixture fixture;
        if (test.link) {
            fixture.reply("POST", "/share/article", "https://h.example:8443/s/abc");
        }
        NotesShareSheet* sheet = openShare(fixture, "# T\nbody");
        ASSERT_NE(sheet, nullptr);
        // One sheet serves both scenes, so the fake share sheet must end up with the same text
        // twice.
        for (const bool timeline : { false, true }) {
            await(sheet->shareToWechat(timeline));
        }
        EXPECT_EQ(fixture.shareSheet->texts, (QStringList { test.expected, test.expected }));
        EXPECT_EQ(fixture.topDialog(), sheet) << "the sheet stays open";
        if (test.link) {
            // The title goes to the service without its "# ", while the content keeps the heading
            // line as written.
            const Json sent = fixture.stub.requestsTo("/api/share/article").front().json();
            EXPECT_EQ(sent["title"], "T");
            EXPECT_EQ(sent["content"], "# T\nbody");
        }
    }
}

TEST(NotesColumnShareTest, WechatGetsTheLinkWithTheLogoOfItsOriginAndTheChosenScene)
{
    // The test and the service share this SDK, so the messages can be read back after the shares.
    auto sdk = std::make_shared<AcceptingOnceWechatSdk>();
    auto clock = std::make_shared<FakeClock>();
    auto wechat = std::make_shared<WechatShareService>(sdk, clock);
    NotesColumnFixture fixture(
        SessionSnapshot::local(), false, QSize(1280, 800), { wechatShareServiceProvider.overrideWithValue(wechat) });
    // The query and the fragment must not leak into the logo's address, which is the origin plus
    // "/share/logo.png".
    const QString link = fixture.stub.origin() + QStringLiteral("/s/abc?x=1#top");
    fixture.reply("POST", "/share/article", link.toStdString());
    fixture.stub.on(
        "GET", "/share/logo.png", [](const StubRequest&) { return StubResponse::text("logo", "image/png"); });
    NotesShareSheet* sheet = openShare(fixture, "# T\nbody");
    ASSERT_NE(sheet, nullptr);

    // The order matters: the SDK accepts the chat share and refuses the timeline share, which then
    // takes the fallback.
    await(sheet->shareToWechat(false));
    await(sheet->shareToWechat(true));

    ASSERT_EQ(sdk->sent.size(), size_t(2));
    for (size_t index = 0; index < 2; ++index) {
        const platform::WechatWebPageMessage& message = sdk->sent[index];
        EXPECT_EQ(message.pageUrl, link);
        EXPECT_EQ(message.title, QStringLiteral("T"));
        EXPECT_EQ(message.description, buildShareSummary(QStringLiteral("T"), QStringLiteral("# T\nbody")));
        // The thumbnail is the logo at the link's origin, whatever the link's path.
        EXPECT_EQ(message.thumbnail, std::optional<QByteArray>("logo"));
        EXPECT_EQ(message.toTimeline, index == 1) << "chat first, then the timeline";
    }
    // The logo is fetched once for each share, not kept from the first to the second.
    EXPECT_EQ(fixture.stub.requestsTo("/share/logo.png").size(), size_t(2));
    // Only the refused timeline share falls back to the share sheet.
    EXPECT_EQ(fixture.shareSheet->texts, QStringList { QStringLiteral("T\n") + link });
    wechat->dispose();
}

TEST(NotesColumnShareTest, UnavailableShareSheetCopiesAndCopyAllCopiesTheMarkdown)
{
    NotesColumnFixture fixture;
    // Set before the share, so that the fallback itself fails and the text can go nowhere but the
    // clipboard.
    fixture.shareSheet->status = platform::ShareStatus::unavailable;
    NotesShareSheet* sheet = openShare(fixture, "plain first\n![图片](a.png)");
    await(sheet->shareToWechat(false));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("s\n\nplain first\n![图片](a.png)"))
        << "titled by the note id without a title line";
    EXPECT_EQ(fixture.snackText(), QStringLiteral("系统分享不可用，已复制到剪贴板"));
    // This row copies the markdown alone. The clipboard still holds the titled text from before,
    // so the next check can pass only if the click replaced it.
    QTest::mouseClick(sheet->row(3), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("plain first\n![图片](a.png)"));
    EXPECT_EQ(fixture.snackText(), QStringLiteral("已复制全文"));
}

TEST(NotesColumnShareTest, CommunityGetsTitleAndContent)
{
    NotesColumnFixture fixture;
    NotesShareSheet* sheet = openShare(fixture, "# Title\ntext");
    QTest::mouseClick(sheet->row(0), Qt::LeftButton);
    // The sheet has closed by the time the page is pushed, so no dialog is left over the publish
    // page.
    EXPECT_EQ(fixture.topDialog(), nullptr);
    ASSERT_EQ(fixture.navigator->pushes.size(), size_t(1));
    EXPECT_EQ(fixture.navigator->pushes[0].first, QStringLiteral("/community/publish"));
    // The cast throws if the extra is not exactly a QVariantMap, which fails the test.
    const auto extra = std::any_cast<QVariantMap>(fixture.navigator->pushes[0].second);
    EXPECT_EQ(extra.value("title").toString(), QStringLiteral("Title"));
    EXPECT_EQ(extra.value("content").toString(), QStringLiteral("# Title\ntext"));
    EXPECT_FALSE(extra.contains("desc"));
}

} // namespace
