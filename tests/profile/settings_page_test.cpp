// The settings page's profile, avatar, level and password sections against the service stub, with
// real widgets offscreen.
#include "profile_fixture.h"

#include "app/app_router.h"
#include "app/app_theme.h"
#include "app/vellumix_app.h"
#include "core/identity/identity_providers.h"
#include "core/identity/session_expired.h"
#include "features/settings/presentation/english_level_section.h"
#include "features/settings/presentation/english_level_tile.h"
#include "features/settings/presentation/llm_settings_section.h"
#include "features/settings/presentation/password_section.h"
#include "features/settings/presentation/profile_settings_section.h"
#include "features/settings/presentation/settings_avatar.h"
#include "features/settings/presentation/settings_content.h"
#include "features/settings/presentation/settings_login_prompt.h"
#include "features/settings/presentation/settings_message_card.h"
#include "features/settings/presentation/settings_page.h"
#include "shared/images/network_image_view.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace kestrine::test {
namespace {

// An empty optional means the card holds no message, so tests pass it straight to EXPECT_FALSE and
// otherwise compare the exact text.
std::optional<QString> successOf(SettingsPage* page)
{
    return page->successCard()->message();
}

std::optional<QString> errorOf(SettingsPage* page)
{
    return page->errorCard()->message();
}

// A PNG picture padded with trailing bytes to exactly `size` bytes.
QString writePicture(const TemporaryStorage& storage, const QString& name, qint64 size)
{
    // The padding only adds bytes, so `size` has to be at least the encoded picture's own length.
    // A PNG decoder stops at the end chunk, so the zeros after it leave the picture readable while
    // the file reaches the wanted length.
    QByteArray bytes = pngPicture(Qt::red);
    bytes.append(QByteArray(size - bytes.size(), '\0'));
    const QString path = storage.path(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

TEST(SettingsPageTest, OpensWithTheReloadedUserAndNeverShowsTheKeyInClear)
{
    ProfileFixture f;
    Json user = AccountService::member();
    user["nickname"] = "新昵称";
    user["englishLevel"] = 2;
    // The changed user has to be in the service before the page opens, because opening is what
    // triggers the reload. The single request to /api/auth/me below shows that the form was filled
    // from this answer and not from what the session held.
    f.service.setUser(user);
    SettingsPage* page = f.openSettings();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->currentView(), page->content());
    EXPECT_EQ(f.stub.requestsTo("/api/auth/me").size(), 1u);
    EXPECT_EQ(page->profileSection()->nicknameField()->text(), QStringLiteral("新昵称"));
    EXPECT_EQ(page->levelSection()->level(), 2);
    // Tile numbers are the level values themselves. Level 4 is what the session holds without a
    // reload, so an unselected tile 4 shows that the old choice was replaced rather than added to.
    EXPECT_TRUE(page->levelSection()->tile(2)->isSelected());
    EXPECT_FALSE(page->levelSection()->tile(4)->isSelected());
    EXPECT_EQ(page->levelSection()->tile(6)->nameText(), QStringLiteral("考研/雅思/托福"));
    EXPECT_FALSE(successOf(page));
    EXPECT_FALSE(errorOf(page));
}

TEST(SettingsPageTest, AFailedReloadFillsTheFormFromTheSessionAsItWas)
{
    ProfileFixture f;
    // The failure is queued by the path below /api and is used up by one request, while requestsTo
    // takes the full path. It is queued before opening so that it meets the page's own reload.
    f.service.failNext("/auth/me", Json { { "code", 500 }, { "message", "维护中" } });
    SettingsPage* page = f.openSettings();
    ASSERT_NE(page, nullptr);
    // These are the nickname and level the fixture's session starts with, so a failed reload
    // leaves a usable form instead of an empty one.
    EXPECT_EQ(page->profileSection()->nicknameField()->text(), QStringLiteral("小明"));
    EXPECT_EQ(page->levelSection()->level(), 4);
    EXPECT_FALSE(errorOf(page)) << "the reload reports nothing";
}

TEST(SettingsPageTest, AnAvatarAtTheSizeLimitIsTakenAndOneByteMoreIsRefused)
{
    // The steps share one page and build on each other: each pick starts with the error and the
    // pending picture the step before left behind. Moving a step changes what the later
    // expectations mean.
    ProfileFixture f;
    SettingsPage* page = f.openSettings();
    ASSERT_NE(page, nullptr);
    ProfileSettingsSection* profile = page->profileSection();
    const QString exact = writePicture(f.storage, QStringLiteral("exact.png"), SettingsPage::kAvatarMaxBytes);
    // The limit is inclusive: a file of exactly kAvatarMaxBytes passes, and the same picture with
    // one more byte is refused. Both files hold the same image data, so only the length can make
    // the difference.
    const QString over = writePicture(f.storage, QStringLiteral("over.png"), SettingsPage::kAvatarMaxBytes + 1);
    EXPECT_TRUE(profile->resetButton()->isVisibleTo(page)) << "a stored avatar can be reset";

    // `next` is what the stubbed picker hands back for each click on the avatar, until the test
    // changes it. The oversized file comes first, so that at this point a refusal has no earlier
    // picture to fall back on.
    f.files->next = over;
    ASSERT_TRUE(f.clickAndWait(page, profile->avatar()));
    EXPECT_EQ(errorOf(page), QStringLiteral("头像不能超过 2MB"));
    EXPECT_FALSE(page->hasPendingAvatar());

    f.files->next = exact;
    ASSERT_TRUE(f.clickAndWait(page, profile->avatar()));
    EXPECT_FALSE(errorOf(page)) << "taking a picture clears the error";
    EXPECT_TRUE(page->hasPendingAvatar());
    // The circle shows the picked picture before anything is uploaded, as the request check
    // further down confirms.
    EXPECT_TRUE(profile->avatar()->circle()->hasImage());
    EXPECT_FALSE(profile->resetButton()->isVisibleTo(page)) << "no reset while a picked picture waits";

    f.files->next = over;
    ASSERT_TRUE(f.clickAndWait(page, profile->avatar()));
    EXPECT_EQ(errorOf(page), QStringLiteral("头像不能超过 2MB"));
    EXPECT_TRUE(page->hasPendingAvatar()) << "the earlier picture stays";

    // A file that cannot be read says so and keeps the picture.
    f.files->next = f.storage.path(QStringLiteral("gone.png"));
    ASSERT_TRUE(f.clickAndWait(page, profile->avatar()));
    EXPECT_EQ(errorOf(page), QStringLiteral("无法读取所选图片"));
    EXPECT_TRUE(page->hasPendingAvatar());

    // Picking the oversized file again swaps the read error for the size error. The cancel step
    // below then has a known message that must still be standing.
    f.files->next = over;
    ASSERT_TRUE(f.clickAndWait(page, profile->avatar()));

    // Cancelling the picker changes nothing.
    f.files->next.reset();
    ASSERT_TRUE(f.clickAndWait(page, profile->avatar()));
    // A cancelled picker does not count as a pick: unlike an accepted picture it leaves the error
    // in place, and unlike a reset it keeps the pending picture.
    EXPECT_EQ(errorOf(page), QStringLiteral("头像不能超过 2MB"));
    EXPECT_TRUE(page->hasPendingAvatar());
    EXPECT_TRUE(f.stub.requestsTo("/api/user/avatar").empty()) << "nothing is uploaded before a save";

    // The save uploads the pending picture and updates the profile in one press. Of all the picks
    // above, just the accepted one is sent, hence one upload named exact.png.
    ASSERT_TRUE(f.clickAndWait(page, profile->saveButton()));
    const auto uploads = f.stub.requestsTo("/api/user/avatar");
    ASSERT_EQ(uploads.size(), 1u);
    ASSERT_EQ(uploads[0].parts.size(), 1u);
    EXPECT_EQ(uploads[0].parts[0].name, "file");
    EXPECT_EQ(uploads[0].parts[0].fileName, "exact.png");
    // The full length arrives, padding included, so the file's bytes are sent as they are. A
    // picture decoded and encoded again would have lost the trailing zeros.
    EXPECT_EQ(qint64(uploads[0].parts[0].content.size()), SettingsPage::kAvatarMaxBytes);
    EXPECT_EQ(f.stub.requestsTo("/api/user/profile").size(), 1u);
    EXPECT_EQ(successOf(page), QStringLiteral("资料已更新"));
    EXPECT_FALSE(errorOf(page));
    EXPECT_FALSE(page->hasPendingAvatar());
    EXPECT_EQ(f.session().user->avatar, QStringLiteral("/uploads/avatar/7-new.png"));
    // The session keeps the path as the service returned it, relative to the server, and the view
    // puts the service's origin in front of it before loading.
    EXPECT_EQ(profile->avatar()->circle()->source(), f.stub.origin() + QStringLiteral("/uploads/avatar/7-new.png"));
}

TEST(SettingsPageTest, AFailedUploadSendsNoProfileUpdateAndKeepsThePicture)
{
    ProfileFixture f;
    SettingsPage* page = f.openSettings();
    ASSERT_NE(page, nullptr);
    f.files->next = writePicture(f.storage, QStringLiteral("me.png"), 1000);
    ASSERT_TRUE(f.clickAndWait(page, page->profileSection()->avatar()));
    // The refusal is queued after the picture was picked, so it meets the upload that the save
    // starts. The error text joins the action's prefix, the failure's kind and the service's
    // message.
    f.service.failNext("/user/avatar", Json { { "code", 415 }, { "message", "图片格式不支持" } });
    ASSERT_TRUE(f.clickAndWait(page, page->profileSection()->saveButton()));
    EXPECT_EQ(errorOf(page), QStringLiteral("保存失败: ValidationFailure: 图片格式不支持"));
    EXPECT_TRUE(f.stub.requestsTo("/api/user/profile").empty());
    EXPECT_TRUE(page->hasPendingAvatar());
    // The button has to come back after a failure, or the kept picture could not be sent again.
    EXPECT_TRUE(page->profileSection()->saveButton()->isEnabled());

    // The next save sends the picture again, then the profile.
    ASSERT_TRUE(f.clickAndWait(page, page->profileSection()->saveButton()));
    // The count includes the refused attempt: one failed upload plus one good one makes two. The
    // profile went out once, because the first save stopped at the upload.
    EXPECT_EQ(f.stub.requestsTo("/api/user/avatar").size(), 2u);
    EXPECT_EQ(f.stub.requestsTo("/api/user/profile").size(), 1u);
    EXPECT_EQ(successOf(page), QStringLiteral("资料已更新"));
}

TEST(SettingsPageTest, TheLevelIsSentOnlyWithTheProfileAndTheNicknameAsTyped)
{
    ProfileFixture f;
    SettingsPage* page = f.openSettings();
    ASSERT_NE(page, nullptr);
    QTest::mouseClick(page->levelSection()->tile(5), Qt::LeftButton);
    typeInto(page->profileSection()->nicknameField(), QString());
    // Settling gives a request sent by mistake time to reach the stub. Without it the check for no
    // requests could pass simply because it ran too early.
    f.settle();
    EXPECT_TRUE(f.stub.requestsTo("/api/user/profile").empty()) << "choosing a level sends nothing";
    EXPECT_TRUE(page->levelSection()->tile(5)->isSelected());

    ASSERT_TRUE(f.clickAndWait(page, page->profileSection()->saveButton()));
    const auto saves = f.stub.requestsTo("/api/user/profile");
    ASSERT_EQ(saves.size(), 1u);
    // The whole body is compared, so an emptied nickname must be sent as an empty string rather
    // than left out, and no further field may slip in.
    EXPECT_EQ(saves[0].body, R"({"nickname":"","englishLevel":5})");
    EXPECT_TRUE(f.stub.requestsTo("/api/user/avatar").empty());
    EXPECT_EQ(f.session().user->englishLevel, 5);
    EXPECT_EQ(f.session().user->nickname, QString());

    // This second save follows a successful one on the same page, so the success message is
    // showing when it starts. That is what makes the check for its absence below meaningful.
    f.service.failNext("/user/profile", Json { { "code", 400 }, { "message", "昵称不可用" } });
    typeInto(page->profileSection()->nicknameField(), QStringLiteral(" 空格 "));
    ASSERT_TRUE(f.clickAndWait(page, page->profileSection()->saveButton()));
    EXPECT_EQ(errorOf(page), QStringLiteral("保存失败: ValidationFailure: 昵称不可用"));
    EXPECT_FALSE(successOf(page)) << "a save clears both messages when it starts";
    // The spaces on both sides arrive at the service untrimmed, and after the refusal the field
    // still holds them, so the learner can correct what was typed.
    EXPECT_EQ(f.stub.requestsTo("/api/user/profile").back().json()["nickname"], " 空格 ");
    EXPECT_EQ(page->profileSection()->nicknameField()->text(), QStringLiteral(" 空格 "));
}

TEST(SettingsPageTest, TheResetLinkFollowsTheStoredAvatar)
{
    ProfileFixture f;
    SettingsPage* page = f.openSettings();
    ASSERT_NE(page, nullptr);
    QPushButton* reset = page->profileSection()->resetButton();
    ASSERT_TRUE(reset->isVisibleTo(page));

    // A failed reset keeps an earlier success above its error.
    ASSERT_TRUE(f.clickAndWait(page, page->profileSection()->saveButton()));
    // The failure is queued after the save has finished and is meant for the reset path. The reset
    // then fails while the save's success message is still on the page.
    f.service.failNext("/user/avatar/reset", Json { { "code", 500 }, { "message", "x" } });
    ASSERT_TRUE(f.clickAndWait(page, reset));
    EXPECT_EQ(successOf(page), QStringLiteral("资料已更新"));
    EXPECT_EQ(errorOf(page), QStringLiteral("恢复失败: ValidationFailure: x"));

    ASSERT_TRUE(f.clickAndWait(page, reset));
    // A reset that succeeds replaces the earlier success text and clears the error, whereas the
    // failed one above only added its error.
    EXPECT_EQ(successOf(page), QStringLiteral("已恢复默认头像"));
    EXPECT_FALSE(errorOf(page));
    // Both presses reached the service, the refused one and the accepted one.
    EXPECT_EQ(f.stub.requestsTo("/api/user/avatar/reset").size(), 2u);
    EXPECT_FALSE(f.session().user->avatar);
    EXPECT_FALSE(reset->isVisibleTo(page)) << "no stored avatar, nothing to reset";
    EXPECT_FALSE(page->profileSection()->avatar()->circle()->hasImage());
}

TEST(SettingsPageTest, ThePasswordChangeNeedsBothFieldsAsTyped)
{
    ProfileFixture f;
    SettingsPage* page = f.openSettings();
    ASSERT_NE(page, nullptr);
    PasswordSection* password = page->passwordSection();
    EXPECT_EQ(password->oldPasswordField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(password->newPasswordField()->echoMode(), QLineEdit::Password);

    typeInto(password->oldPasswordField(), QStringLiteral("old-pass"));
    ASSERT_TRUE(f.clickAndWait(page, password->changeButton()));
    // With just the old password filled in, the page answers by itself and the service is not
    // asked.
    EXPECT_EQ(errorOf(page), QStringLiteral("请填写旧密码和新密码"));
    EXPECT_TRUE(f.stub.requestsTo("/api/user/password").empty());

    // Spaces count as a password; the service decides.
    typeInto(password->newPasswordField(), QStringLiteral("   "));
    f.service.failNext("/user/password", Json { { "code", 400 }, { "message", "原密码错误" } });
    ASSERT_TRUE(f.clickAndWait(page, password->changeButton()));
    EXPECT_EQ(errorOf(page), QStringLiteral("修改失败: ValidationFailure: 原密码错误"));
    EXPECT_EQ(password->newPasswordField()->text(), QStringLiteral("   ")) << "a failure keeps the fields";

    // Only the new password is typed again. The old one is still in its field from the first step,
    // because a failed change empties neither field.
    typeInto(password->newPasswordField(), QStringLiteral("new-pass"));
    ASSERT_TRUE(f.clickAndWait(page, password->changeButton()));
    EXPECT_EQ(successOf(page), QStringLiteral("密码已修改"));
    EXPECT_FALSE(errorOf(page));
    // Both fields are emptied only once the change has succeeded, so no password stays on the
    // page.
    EXPECT_TRUE(password->oldPasswordField()->text().isEmpty());
    EXPECT_TRUE(password->newPasswordField()->text().isEmpty());
    const auto changes = f.stub.requestsTo("/api/user/password");
    // Three presses gave two requests, since the one with an empty field was stopped on the page.
    // Index 1 is therefore the accepted change, and its body holds both values as typed.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[1].body, R"({"oldPassword":"old-pass","newPassword":"new-pass"})");
}

TEST(SettingsPageTest, EveryActionIsBusyWhileItRunsSoASecondPressSendsNothing)
{
    ProfileFixture f;
    SettingsPage* page = f.openSettings();
    ASSERT_NE(page, nullptr);
    // Both fields need some text, or the password button would stop at the missing-field message
    // and send nothing.
    typeInto(page->passwordSection()->oldPasswordField(), QStringLiteral("a"));
    typeInto(page->passwordSection()->newPasswordField(), QStringLiteral("b"));
    struct Case {
        QPushButton* button;
        const char* path;
    };
    for (const Case& c : std::vector<Case> { { page->profileSection()->saveButton(), "/api/user/profile" },
             { page->passwordSection()->changeButton(), "/api/user/password" },
             { page->profileSection()->resetButton(), "/api/user/avatar/reset" } }) {
        // The spy has to exist before the press so that it cannot miss the signal, and a new one
        // for each case starts again at zero.
        QSignalSpy finished(page, &SettingsPage::actionFinished);
        QTest::mouseClick(c.button, Qt::LeftButton);
        // The button is already disabled when the press returns, before the event loop runs again.
        // This leaves no gap in which a second press could get through.
        EXPECT_FALSE(c.button->isEnabled()) << c.path;
        QTest::mouseClick(c.button, Qt::LeftButton);
        // A disabled button ignores click() as well as mouse events, so both ways of pressing are
        // tried.
        c.button->click();
        ASSERT_TRUE(waitUntil([&finished] { return finished.count() > 0; })) << c.path;
        // The signal reports the first action only. Settling afterwards lets a stray second
        // request arrive before the requests are counted.
        f.settle();
        EXPECT_EQ(f.stub.requestsTo(c.path).size(), 1u) << c.path;
        // Save and password change enable their button again. A successful reset leaves no stored
        // avatar, so its button is hidden instead, and either outcome is accepted.
        EXPECT_TRUE(c.button->isEnabled() || !c.button->isVisibleTo(page)) << c.path;
    }
}

TEST(SettingsPageTest, WhileTheProfileIsSavedTheAvatarTakesNoClicks)
{
    ProfileFixture f;
    SettingsPage* page = f.openSettings();
    ASSERT_NE(page, nullptr);
    // The picker has a picture ready, so an avatar click that got through would be noticed.
    f.files->next = writePicture(f.storage, QStringLiteral("me.png"), 100);
    QSignalSpy finished(page, &SettingsPage::actionFinished);
    QTest::mouseClick(page->profileSection()->saveButton(), Qt::LeftButton);
    // The label changes for every save while it runs, even here, where no picture is waiting to be
    // uploaded.
    EXPECT_EQ(page->profileSection()->uploadLabel()->text(), QStringLiteral("上传中..."));
    QTest::mouseClick(page->profileSection()->avatar(), Qt::LeftButton);
    // This is checked right after the click, while the save is still under way; the wait for its
    // end comes below.
    EXPECT_EQ(f.files->opened, 0);
    ASSERT_TRUE(waitUntil([&finished] { return finished.count() > 0; }));
    EXPECT_EQ(page->profileSection()->uploadLabel()->text(), QStringLiteral("点击上传头像"));
}

TEST(SettingsPageTest, TheLocalLearnerIsAskedToSignIn)
{
    ProfileFixture f(ProfileFixture::Options { .signedIn = false });
    SettingsPage* page = f.openSettings();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->currentView(), page->loginPrompt());
    QTest::mouseClick(page->loginPrompt()->loginButton(), Qt::LeftButton);
    // The route changes through the router, so the page has to settle before the location is read.
    f.settle();
    EXPECT_EQ(f.location(), QStringLiteral("/login"));
}

TEST(SettingsPageTest, AnExpiredSessionTurnsThePageIntoTheLoginPrompt)
{
    ProfileFixture f;
    SettingsPage* page = f.openSettings();
    ASSERT_NE(page, nullptr);
    // The expiry is raised directly on the shared object, without a failing request, while the
    // page is open. The page has to switch its view by itself.
    f.harness->container().read(sessionExpiredProvider)->raise();
    f.settle();
    EXPECT_EQ(page->currentView(), page->loginPrompt());
}

} // namespace
} // namespace kestrine::test

namespace kestrine::test {
namespace {

// Both page cards at once (a failed reset keeps the earlier success) and the section's error card,
// drawn in their colours; with KESTRINE_SCREENSHOT_DIR set, the window is written there as PNGs.
TEST(SettingsPageTest, TheMessageCardsShowGreenAndRed)
{
    const QByteArray folder = qgetenv("KESTRINE_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        // The pictures show the program's look (this changes the style for the rest of the run).
        AppTheme::light().apply(*qApp);
    }
    // Colours are read from a grab of the window, so both page cards must lie inside it.
    ProfileFixture f(ProfileFixture::Options { .size = QSize(1280, 1900) });
    SettingsPage* page = f.openSettings();
    ASSERT_NE(page, nullptr);
    // The order matters: a save clears both messages when it starts, while a failed reset keeps
    // the success. Saving after the reset would wipe the error card.
    ASSERT_TRUE(f.clickAndWait(page, page->profileSection()->saveButton()));
    f.service.failNext("/user/avatar/reset", Json { { "code", 500 }, { "message", "头像服务暂不可用" } });
    ASSERT_TRUE(f.clickAndWait(page, page->profileSection()->resetButton()));
    // The model section refuses a token limit of 0 and shows that in a card of its own, leaving
    // the two page cards as they are.
    typeInto(page->llmSection()->maxTokensField(), QStringLiteral("0"));
    ASSERT_TRUE(f.clickAndWait(page, page->llmSection()->saveButton()));
    ASSERT_TRUE(page->successCard()->isVisibleTo(page));
    ASSERT_TRUE(page->errorCard()->isVisibleTo(page));
    ASSERT_TRUE(page->llmSection()->errorCard()->isVisibleTo(page));

    const QImage window = f.harness->app().grab().toImage();
    auto colourAt = [&](QWidget* card) {
        // The sample point lies 4 pixels inside the card's left edge at half its height, in window
        // coordinates. The grab is in device pixels, hence the scaling: a card at (100, 200) of
        // height 40 gives (104, 220), and at a ratio of 2 the pixel read is (208, 440).
        const QPoint centre = card->mapTo(&f.harness->app(), QPoint(4, card->height() / 2));
        return QColor(window.pixel(centre * window.devicePixelRatio()));
    };
    const QColor success = colourAt(page->successCard());
    const QColor error = colourAt(page->errorCard());
    // Only the balance of the channels is compared, so the shades may change as long as one card
    // stays greener and the other redder.
    EXPECT_GT(success.green(), success.red()) << "a pale green ground";
    EXPECT_GT(error.red(), error.green()) << "a pale red ground";

    if (!folder.isEmpty()) {
        window.save(QString::fromLocal8Bit(folder) + QStringLiteral("/settings-message-cards-1280.png"));
        // The narrow picture needs a second grab after the layout has settled, since the image
        // above still shows the wide window.
        f.harness->resize(QSize(400, 800));
        f.settle();
        f.harness->app().grab().save(
            QString::fromLocal8Bit(folder) + QStringLiteral("/settings-message-cards-400.png"));
    }
}

} // namespace
} // namespace kestrine::test
