/*
 * Runs the login page inside the whole application and checks what a user and the repository see
 * of it: the captcha gate, trimming, rejections, field errors, the remembered account, the narrow
 * layout and the links. Each test builds its own fixture, goes to a route through the router and
 * lets the harness settle before it looks up the page. Results that arrive later, such as a
 * redirect or a notice, are polled for with a wait. The repository's recorded logins show what was
 * sent, or that nothing was.
 */
#include "auth_page_fixture.h"

#include "app/app_router.h"
#include "app/pages/route_error_page.h"
#include "app/vellumix_app.h"
#include "core/errors/app_failure.h"
#include "core/network/http_exception.h"
#include "core/storage/preferences.h"
#include "core/storage/storage_providers.h"
#include "features/auth/presentation/pages/login_page.h"
#include "features/auth/presentation/widgets/auth_submit_button.h"
#include "features/auth/presentation/widgets/auth_text_field.h"
#include "features/auth/presentation/widgets/slide_captcha.h"
#include "shared/widgets/overlay_host.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// Navigates and settles before the lookup, so the router has had its chance to build the page. The
// result is null when the application holds no login page, which callers check before using it.
LoginPage* openLogin(AuthPageFixture& f)
{
    f.harness->router().go(QStringLiteral("/login"));
    f.harness->settle();
    return f.page<LoginPage>();
}

TEST(LoginPageTest, TheButtonNeedsACaptchaTokenAndTheAccountIsSentTrimmed)
{
    AuthPageFixture f;
    LoginPage* page = openLogin(f);
    ASSERT_NE(page, nullptr);
    page->accountField()->setText(QStringLiteral("  learner@example.com "));
    // The account and the password both carry outer blanks on purpose: the account must lose them
    // on the way to the repository, while the password must arrive with them, since a blank can be
    // part of it.
    page->passwordField()->setText(QStringLiteral(" pass word "));

    EXPECT_FALSE(page->submitButton()->isEnabled());
    QTest::keyClick(page->passwordField()->edit(), Qt::Key_Return);
    f.harness->settle();
    EXPECT_TRUE(f.repository->logins.empty()) << "Enter does nothing without a captcha token";

    ASSERT_TRUE(f.passCaptcha());
    EXPECT_EQ(*page->captchaToken(), QStringLiteral("tok-1"));
    EXPECT_TRUE(page->submitButton()->isEnabled());
    // Notices of earlier attempts, one showing and one queued, all go with the sign-in.
    f.harness->app().overlays()->showSnackBar(QStringLiteral("旧的提示一"));
    f.harness->app().overlays()->showSnackBar(QStringLiteral("旧的提示二"));
    QTest::mouseClick(page->submitButton(), Qt::LeftButton);

    ASSERT_TRUE(waitUntil([&] { return f.harness->router().location() == QStringLiteral("/profile"); }))
        << "the redirect, not the page, leaves /login";
    f.harness->settle();
    // Settling first gives a queued notice time to move up. An empty text therefore shows that the
    // second notice went too, and not just the one that was on display.
    EXPECT_TRUE(f.harness->app().overlays()->currentSnackBarText().isEmpty());
    ASSERT_EQ(f.repository->logins.size(), 1u);
    EXPECT_EQ(f.repository->logins[0].account, QStringLiteral("learner@example.com"));
    EXPECT_EQ(f.repository->logins[0].password, QStringLiteral(" pass word "));
    EXPECT_EQ(f.repository->logins[0].captchaToken, QStringLiteral("tok-1"));
    // The preference must hold the trimmed account, as that text fills the field at the next
    // visit.
    EXPECT_EQ(
        f.harness->container().read(preferencesProvider)->lastLoginAccount(), QStringLiteral("learner@example.com"));
}

TEST(LoginPageTest, ARejectionShowsTheServiceMessageAndAsksForANewCheck)
{
    struct Case {
        std::exception_ptr failure;
        QString message;
    };
    // The text of a ValidationFailure is meant for the user and appears as it stands. The
    // connection error's own text, "refused", is technical, so a general message has to take its
    // place.
    const std::vector<Case> cases {
        { std::make_exception_ptr(ValidationFailure(QStringLiteral("账号或密码错误"))),
            QStringLiteral("账号或密码错误") },
        { std::make_exception_ptr(HttpException(HttpErrorKind::connectionError, QStringLiteral("refused"))),
            QStringLiteral("登录失败，请检查账号密码和网络后重试") },
    };
    for (const Case& c : cases) {
        // A new fixture for each case starts with no stored account, no notice and no captcha
        // token, so one case cannot satisfy the checks of the next.
        AuthPageFixture f;
        LoginPage* page = openLogin(f);
        ASSERT_NE(page, nullptr);
        page->accountField()->setText(QStringLiteral("learner@example.com"));
        page->passwordField()->setText(QStringLiteral("secret-pass"));
        ASSERT_TRUE(f.passCaptcha());
        // This pointer serves only for the address comparison below; it must not be dereferenced
        // once the page has replaced its captcha.
        SlideCaptcha* firstCaptcha = page->captcha();
        // The failure is armed after the captcha and just before the submit, so the login is the
        // call that meets it.
        f.repository->failure = c.failure;

        QTest::keyClick(page->passwordField()->edit(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return !f.snackBarText().isEmpty(); }));
        EXPECT_EQ(f.snackBarText(), c.message);
        EXPECT_FALSE(f.snackBarText().contains(QStringLiteral("secret-pass")));
        EXPECT_EQ(f.harness->router().location(), QStringLiteral("/login"));
        // A token is good for one attempt: after a rejection it is dropped, the captcha is
        // replaced and the button is disabled again until the new check is passed.
        EXPECT_FALSE(page->captchaToken().has_value());
        EXPECT_NE(page->captcha(), firstCaptcha) << "a fresh captcha";
        EXPECT_FALSE(page->captcha()->isPassed());
        EXPECT_FALSE(page->submitButton()->isEnabled());
        EXPECT_FALSE(page->isSubmitting());
        // The account is remembered after a successful login only, so a mistyped one does not come
        // back at the next visit.
        EXPECT_FALSE(f.harness->container().read(preferencesProvider)->lastLoginAccount().has_value());
    }
}

TEST(LoginPageTest, TheFormChecksItsFieldsOnlyWhenSubmitted)
{
    AuthPageFixture f;
    LoginPage* page = openLogin(f);
    // The captcha has to be passed first, because the button is disabled without a token and a
    // click on it would never reach the field checks.
    ASSERT_TRUE(f.passCaptcha());
    page->accountField()->setText(QStringLiteral("   "));
    // Setting three blanks gives no error yet. After the click the same text counts as an empty
    // account, and the untouched password is reported along with it, so both fields are checked in
    // one go.
    EXPECT_TRUE(page->accountField()->errorText().isEmpty());
    QTest::mouseClick(page->submitButton(), Qt::LeftButton);
    f.harness->settle();
    EXPECT_EQ(page->accountField()->errorText(), QStringLiteral("请输入邮箱地址"));
    EXPECT_EQ(page->passwordField()->errorText(), QStringLiteral("请输入密码"));
    EXPECT_TRUE(f.repository->logins.empty());
}

TEST(LoginPageTest, TheRememberedAccountFillsTheField)
{
    // The third argument puts the account into the preferences before the application starts,
    // which is how a returning user would find it.
    AuthPageFixture f(QSize(1280, 720), SessionSnapshot::local(), QStringLiteral("last@example.com"));
    LoginPage* page = openLogin(f);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->accountField()->text(), QStringLiteral("last@example.com"));
    EXPECT_TRUE(page->passwordField()->isTextHidden());
    page->passwordField()->revealButton()->click();
    EXPECT_FALSE(page->passwordField()->isTextHidden());
}

TEST(LoginPageTest, NarrowWindowsHaveTheBackArrowAndTheBrandHeader)
{
    struct Case {
        QSize size;
        bool desktop;
    };
    // 1199 is the widest size here that must still be narrow, and 1280 has to be desktop, so the
    // switch lies above 1199 and no higher than 1280.
    for (const Case& c :
        { Case { QSize(1280, 720), true }, Case { QSize(400, 800), false }, Case { QSize(1199, 800), false } }) {
        AuthPageFixture f(c.size);
        LoginPage* page = openLogin(f);
        ASSERT_NE(page, nullptr);
        auto* back = page->findChild<QToolButton*>(QStringLiteral("backButton"));
        auto* header = page->findChild<QWidget*>(QStringLiteral("brandHeader"));
        ASSERT_TRUE(back && header);
        // isVisible also needs every ancestor to be shown, so both widgets are looked up in any
        // layout and only their visibility tells the layouts apart.
        EXPECT_EQ(back->isVisible(), !c.desktop) << c.size.width();
        EXPECT_EQ(header->isVisible(), !c.desktop) << c.size.width();
        if (!c.desktop) {
            back->click();
            f.harness->settle();
            EXPECT_EQ(f.harness->router().location(), QStringLiteral("/home"));
        }
    }
}

// Every text box of the sign-in and registration cards shows whole, on a phone too: scrolled into
// view, no edge of it is cut off by the field or the card around it.
TEST(LoginPageTest, EveryTextBoxShowsWhole)
{
    for (const QSize size : { QSize(400, 800), QSize(1440, 900) }) {
        for (const QString& route : { QStringLiteral("/login"), QStringLiteral("/register") }) {
            SCOPED_TRACE(testing::Message() << route.toStdString() << " " << size.width());
            AuthPageFixture f(size);
            f.harness->router().go(route);
            f.harness->settle();
            // The search covers the whole application, not one page, so the list can hold hidden
            // fields; those are skipped below, as they have no visible region to compare.
            const QList<AuthTextField*> fields = f.harness->app().findChildren<AuthTextField*>();
            ASSERT_GE(fields.size(), 2);
            for (AuthTextField* field : fields) {
                if (!field->isVisible()) {
                    continue;
                }
                auto* box = field->findChild<QWidget*>(QStringLiteral("authFieldBox"));
                ASSERT_NE(box, nullptr);
                QWidget* card = field->parentWidget();
                // A layout short of room can squeeze a field below its minimum hint, which would
                // cut the box or its texts.
                EXPECT_GE(field->height(), field->minimumSizeHint().height()) << field->objectName().toStdString();
                // Walks from the field up to and including its card, mapping the box into each
                // widget's coordinates. A box 40 high that starts at 20 in a field 50 high would
                // end at 60 and fail here.
                for (QWidget* outer = field; outer != card->parentWidget(); outer = outer->parentWidget()) {
                    const QRect inOuter(box->mapTo(outer, QPoint(0, 0)), box->size());
                    EXPECT_TRUE(outer->rect().contains(inOuter))
                        << field->objectName().toStdString() << " in " << outer->objectName().toStdString();
                }
                // The nearest scroll area above the field brings the box into view; without this
                // step a box below the fold would fail the next check though nothing cuts it off.
                // A page without a scroll area simply ends the loop.
                for (QWidget* up = field; up; up = up->parentWidget()) {
                    if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
                        scroll->ensureWidgetVisible(box, 0, 0);
                        break;
                    }
                }
                f.harness->settle();
                // The visible region leaves out what ancestors clip, so it equals the full
                // rectangle only when no edge is lost.
                EXPECT_EQ(box->visibleRegion(), QRegion(box->rect())) << field->objectName().toStdString();
            }
        }
    }
}

TEST(LoginPageTest, LinksLeadToRegistrationAndTheUnknownResetPage)
{
    AuthPageFixture f;
    LoginPage* page = openLogin(f);
    page->findChild<QPushButton*>(QStringLiteral("registerLink"))->click();
    f.harness->settle();
    EXPECT_EQ(f.harness->router().location(), QStringLiteral("/register"));

    f.harness->router().go(QStringLiteral("/login"));
    f.harness->settle();
    // The page is looked up again because the earlier pointer may no longer be valid after the
    // visit to the registration route.
    page = f.page<LoginPage>();
    page->findChild<QPushButton*>(QStringLiteral("forgotPasswordLink"))->click();
    f.harness->settle();
    // The unknown path stays as the location while the error page is shown, so the router does not
    // redirect it elsewhere.
    EXPECT_EQ(f.harness->router().location(), QStringLiteral("/forgot-password"));
    auto* notFound = f.harness->app().findChild<RouteErrorPage*>();
    ASSERT_NE(notFound, nullptr);
    EXPECT_TRUE(notFound->isVisible());
    EXPECT_EQ(notFound->title(), QStringLiteral("Page Not Found"));
}

} // namespace
