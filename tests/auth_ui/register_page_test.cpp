/*
 * Checks registration from the bare validators up to the full page in the running application. The
 * validators are static and need no fixture. The page tests open the route, fill the form through
 * a shared helper and submit it, then compare the repository's recorded call, the field errors,
 * the red box and the router's location. A success has to end on the login page, while a refusal
 * has to leave the form as it was.
 */
#include "auth_page_fixture.h"

#include "app/app_router.h"
#include "app/vellumix_app.h"
#include "core/errors/app_failure.h"
#include "features/auth/auth_providers.h"
#include "features/auth/presentation/pages/register_page.h"
#include "features/auth/presentation/widgets/auth_submit_button.h"
#include "features/auth/presentation/widgets/auth_text_field.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;

namespace {

const QString kLengthMessage = QStringLiteral("用户名需 3-50 个字符");
const QString kEmailMessage = QStringLiteral("邮箱格式不正确");

// A result of nullopt means the value is accepted; otherwise it is the message to show. The
// validators run while the table is built, and the loop only compares, naming the case that fails.
TEST(RegisterPageTest, Validators)
{
    struct Case {
        const char* name;
        std::optional<QString> actual;
        std::optional<QString> expected;
    };
    // Lengths count after trimming: "ab" with two blanks on each side has six characters but
    // counts as two and is refused. 50 is the last length accepted and 51 the first refused. The
    // e-mail is optional, so a blank one passes, while the confirmation is compared character by
    // character and one trailing blank is enough to fail it.
    const std::vector<Case> cases {
        { "blank user name", RegisterPage::validateUsername(QStringLiteral("   ")), QStringLiteral("请输入用户名") },
        { "no user name", RegisterPage::validateUsername(std::nullopt), QStringLiteral("请输入用户名") },
        { "two after trimming", RegisterPage::validateUsername(QStringLiteral("  ab  ")), kLengthMessage },
        { "three", RegisterPage::validateUsername(QStringLiteral("abc")), std::nullopt },
        { "fifty", RegisterPage::validateUsername(QString(50, QLatin1Char('a'))), std::nullopt },
        { "fifty-one", RegisterPage::validateUsername(QString(51, QLatin1Char('a'))), kLengthMessage },
        { "empty e-mail", RegisterPage::validateEmail(QString()), std::nullopt },
        { "blank e-mail", RegisterPage::validateEmail(QStringLiteral("  ")), std::nullopt },
        { "good e-mail", RegisterPage::validateEmail(QStringLiteral(" a@b.cd ")), std::nullopt },
        { "no dot", RegisterPage::validateEmail(QStringLiteral("a@b")), kEmailMessage },
        { "space inside", RegisterPage::validateEmail(QStringLiteral("a b@c.d")), kEmailMessage },
        { "ideographic space", RegisterPage::validateEmail(QStringLiteral("a\u3000b@c.d")), kEmailMessage },
        { "two at-signs", RegisterPage::validateEmail(QStringLiteral("a@b@c.d")), kEmailMessage },
        { "dot at the end", RegisterPage::validateEmail(QStringLiteral("a@b.")), kEmailMessage },
        { "same confirmation", RegisterPage::validateConfirm(QStringLiteral("pw"), QStringLiteral("pw")),
            std::nullopt },
        { "different confirmation", RegisterPage::validateConfirm(QStringLiteral("pw2"), QStringLiteral("pw")),
            QStringLiteral("两次输入的密码不一致") },
        { "trailing space", RegisterPage::validateConfirm(QStringLiteral("pw "), QStringLiteral("pw")),
            QStringLiteral("两次输入的密码不一致") },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.actual, c.expected) << c.name;
    }
}

// Settles before the lookup, like its counterpart for the login page, and gives null when no
// registration page was built.
RegisterPage* openRegister(AuthPageFixture& f)
{
    f.harness->router().go(QStringLiteral("/register"));
    f.harness->settle();
    return f.page<RegisterPage>();
}

// Fills the values that the trimming checks rely on: a user name with outer blanks, an empty
// e-mail and a nickname of blanks alone. Only the passwords vary between the tests.
void fill(RegisterPage* page, const QString& password, const QString& confirmation)
{
    page->usernameField()->setText(QStringLiteral("  reader01 "));
    page->emailField()->setText(QString());
    page->passwordField()->setText(password);
    page->confirmField()->setText(confirmation);
    page->nicknameField()->setText(QStringLiteral("   "));
}

TEST(RegisterPageTest, ARegistrationIsSentTrimmedAndLeadsToLogin)
{
    AuthPageFixture f(QSize(400, 800));
    RegisterPage* page = openRegister(f);
    ASSERT_NE(page, nullptr);
    // The two entries differ by one trailing blank, which shows that the page does not trim
    // passwords before it compares them.
    fill(page, QStringLiteral("p"), QStringLiteral("p "));
    QTest::mouseClick(page->submitButton(), Qt::LeftButton);
    f.harness->settle();
    EXPECT_EQ(page->confirmField()->errorText(), QStringLiteral("两次输入的密码不一致"));
    EXPECT_TRUE(f.repository->registrations.empty());

    page->confirmField()->setText(QStringLiteral("p"));
    // Enter in the nickname field has to submit the form just as the button does, so this test
    // covers both ways.
    QTest::keyClick(page->nicknameField()->edit(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return f.harness->router().location() == QStringLiteral("/login"); }));
    // A count of one also shows that the refused first attempt sent nothing.
    ASSERT_EQ(f.repository->registrations.size(), 1u);
    const auto& call = f.repository->registrations[0];
    EXPECT_EQ(call.username, QStringLiteral("reader01"));
    // QString treats null and empty as equal, so this line and the one for the nickname check that
    // no text was sent, not which of the two forms it had.
    EXPECT_EQ(call.email, QString());
    EXPECT_EQ(call.password, QStringLiteral("p"));
    EXPECT_EQ(call.nickname, QString());
    EXPECT_EQ(f.snackBarText(), QStringLiteral("注册成功，请登录"));
    // Registering creates the account but does not sign in; the user still has to log in on the
    // page reached here.
    EXPECT_FALSE(f.harness->container().read(sessionControllerProvider).value().isSignedIn());
}

TEST(RegisterPageTest, ARefusalShowsTheMessageInTheRedBoxAndKeepsTheForm)
{
    struct Case {
        std::exception_ptr failure;
        QString message;
    };
    // A ValidationFailure brings its own words to the user. The text of any other exception, here
    // "socket", must not appear, and a general message stands in for it.
    const std::vector<Case> cases {
        { std::make_exception_ptr(ValidationFailure(QStringLiteral("用户名已存在"))), QStringLiteral("用户名已存在") },
        { std::make_exception_ptr(std::runtime_error("socket")), QStringLiteral("注册失败，请稍后重试") },
        // The service's words are text, markup and all.
        { std::make_exception_ptr(ValidationFailure(QStringLiteral("<b>用户名</b>已存在"))),
            QStringLiteral("<b>用户名</b>已存在") },
    };
    for (const Case& c : cases) {
        AuthPageFixture f;
        RegisterPage* page = openRegister(f);
        fill(page, QStringLiteral("secret"), QStringLiteral("secret"));
        f.repository->failure = c.failure;
        QTest::mouseClick(page->submitButton(), Qt::LeftButton);
        // The refusal arrives after the click has returned, so the message is polled for before
        // the box and the form are examined.
        ASSERT_TRUE(waitUntil([&] { return page->errorMessage().has_value(); }));
        EXPECT_EQ(*page->errorMessage(), c.message);
        auto* box = page->findChild<QLabel*>(QStringLiteral("registerError"));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), c.message);
        // With its default format a QLabel guesses from the content and would render the third
        // message in bold, hiding its tags; plain text shows them as sent.
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        EXPECT_FALSE(page->isSubmitting());
        EXPECT_TRUE(page->submitButton()->isEnabled());
        // Trimming applies to what is sent and not to the field, so the outer blanks are still
        // there for the user to edit.
        EXPECT_EQ(page->usernameField()->text(), QStringLiteral("  reader01 "));
        EXPECT_EQ(f.harness->router().location(), QStringLiteral("/register"));

        // The next press clears the box.
        QTest::mouseClick(page->submitButton(), Qt::LeftButton);
        // The test does not clear the failure itself, so this second attempt relies on the fake
        // repository raising it only once.
        ASSERT_TRUE(waitUntil([&] { return f.harness->router().location() == QStringLiteral("/login"); }));
    }
}

} // namespace
