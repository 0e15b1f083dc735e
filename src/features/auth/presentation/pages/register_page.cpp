/*
 * Builds the registration form and creates an account from it. The static validators hold the
 * rules for the user name, the address and the repeated password, and setupCard attaches them to
 * the fields. submit validates, locks the button through setSubmitting and awaits the session
 * controller's registerAccount. Success does not sign the user in: it announces the new account
 * and goes to the sign-in page. A failure stays on this page, in the error box that
 * setErrorMessage fills.
 */
#include "features/auth/presentation/pages/register_page.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_breakpoints.h"
#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_typography.h"
#include "core/design_system/widgets/fill_background.h"
#include "core/errors/app_failure.h"
#include "core/errors/error_text.h"
#include "core/navigation/locations.h"
#include "core/navigation/navigator.h"
#include "core/providers/provider_container.h"
#include "core/text/text_util.h"
#include "features/auth/auth_providers.h"
#include "features/auth/presentation/auth_style.h"
#include "features/auth/presentation/widgets/auth_card.h"
#include "features/auth/presentation/widgets/auth_submit_button.h"
#include "features/auth/presentation/widgets/auth_text_field.h"
#include "features/auth/presentation/widgets/brand_header.h"
#include "features/auth/presentation/widgets/brand_panel.h"
#include "shared/widgets/overlay_host.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kestrine {

Q_LOGGING_CATEGORY(lcRegisterPage, "kestrine.auth.register", QtWarningMsg)

namespace {

const QString kRegisterCardTitle = QStringLiteral("创建账号");
const QString kRegisterCardSubtitle = QStringLiteral("注册你的 Kestrine 澄笺 账号，开始学习之旅");
const QString kUsernameLabel = QStringLiteral("用户名");
const QString kUsernameHint = QStringLiteral("3-50 个字符");
const QString kRegisterEmailLabel = QStringLiteral("邮箱地址");
const QString kRegisterEmailHint = QStringLiteral("you@example.com");
const QString kRegisterPasswordLabel = QStringLiteral("密码");
const QString kRegisterPasswordHint = QStringLiteral("至少 6 位");
const QString kConfirmLabel = QStringLiteral("确认密码");
const QString kConfirmHint = QStringLiteral("再次输入密码");
const QString kNicknameLabel = QStringLiteral("昵称（可选）");
const QString kNicknameHint = QStringLiteral("显示名称");
const QString kRegisterSubmit = QStringLiteral("注册");
const QString kHaveAccount = QStringLiteral("已有账号？");
const QString kToLogin = QStringLiteral("去登录");

const QString kUsernameRequired = QStringLiteral("请输入用户名");
const QString kUsernameLength = QStringLiteral("用户名需 3-50 个字符");
const QString kEmailInvalid = QStringLiteral("邮箱格式不正确");
const QString kRegisterPasswordRequired = QStringLiteral("请输入密码");
const QString kConfirmMismatch = QStringLiteral("两次输入的密码不一致");
const QString kRegistered = QStringLiteral("注册成功，请登录");
const QString kRegisterFailed = QStringLiteral("注册失败，请稍后重试");

const QRegularExpression& emailPattern()
{
    // ECMAScript's \s, and whole-text anchors (PCRE's $ would also match before a final line break).
    static const QRegularExpression pattern = [] {
        const QString space = QString::fromLatin1(text::kWhitespaceClass);
        // kWhitespaceClass has to be a bracketed class. Its first and last characters are cut off
        // so that its content can join the @ in one negated class: [xy] would become [^@xy]+.
        const QString notAtOrSpace = QStringLiteral("[^@") + space.mid(1, space.size() - 2) + QStringLiteral("]+");
        return QRegularExpression(QStringLiteral("\\A") + notAtOrSpace + QStringLiteral("@") + notAtOrSpace
            + QStringLiteral("\\.") + notAtOrSpace + QStringLiteral("\\z"));
    }();
    return pattern;
}

} // namespace

// No value counts as empty. The length is that of the trimmed text, both limits included: "  ab  "
// has 2 and is refused, " abc " has 3 and passes. QString::size counts UTF-16 units, so a
// character outside the basic plane, such as an emoji, counts as two.
std::optional<QString> RegisterPage::validateUsername(const std::optional<QString>& text)
{
    const QString value = text::trim(text.value_or(QString()));
    if (value.isEmpty()) {
        return kUsernameRequired;
    }
    if (value.size() < 3 || value.size() > 50) {
        return kUsernameLength;
    }
    return std::nullopt;
}

// Checks the trimmed text, which is also what submit sends, so spaces around a valid address do no
// harm.
std::optional<QString> RegisterPage::validateEmail(const std::optional<QString>& text)
{
    const QString value = text::trim(text.value_or(QString()));
    if (value.isEmpty()) {
        return std::nullopt; // the address may be left out
    }
    if (!emailPattern().match(value).hasMatch()) {
        return kEmailInvalid;
    }
    return std::nullopt;
}

// Compares exactly, without trimming, because submit sends the password as typed: a trailing space
// in only one field is a mismatch. Two empty fields match here; the password field's own validator
// reports the missing password.
std::optional<QString> RegisterPage::validateConfirm(const std::optional<QString>& text, const QString& password)
{
    if (text.value_or(QString()) == password) {
        return std::nullopt;
    }
    return kConfirmMismatch;
}

RegisterPage::RegisterPage(PageContext context, QWidget* parent)
    : QWidget(parent)
    , _context(context)
{
    setObjectName(QStringLiteral("registerPage"));
    setupLayout();
}

RegisterPage::~RegisterPage() = default;

void RegisterPage::setupLayout()
{
    fillBackground(this, AppColors::color(auth_style::kPageBackground));

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    _brandPanel = new BrandPanel(this);
    // The stretch factors split a wide page about 48 to 52, so 1000 pixels give roughly 480 to the
    // panel and 520 to the form. When applyWidth hides the panel, the form takes the full width.
    outer->addWidget(_brandPanel, 48);

    QScrollArea* scroll
        = authScrollColumn(this, QStringLiteral("registerContent"), QMargins(20, 32, 20, 32), setupCard(), _header);
    outer->addWidget(scroll, 52);
}

QWidget* RegisterPage::setupCard()
{
    auto* card = new AuthCard(kRegisterCardTitle, kRegisterCardSubtitle, this);
    QVBoxLayout* body = card->body();

    _username = new AuthTextField({ .label = kUsernameLabel,
                                      .hint = kUsernameHint,
                                      .icon = icons::kPerson,
                                      .validator = [](const QString& text) { return validateUsername(text); } },
        card);
    _email = new AuthTextField({ .label = kRegisterEmailLabel,
                                   .hint = kRegisterEmailHint,
                                   .icon = icons::kEmail,
                                   .validator = [](const QString& text) { return validateEmail(text); } },
        card);
    _email->edit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    _password = new AuthTextField({ .label = kRegisterPasswordLabel,
                                      .hint = kRegisterPasswordHint,
                                      .icon = icons::kLock,
                                      .secret = true,
                                      .revealButton = true,
                                      .validator = [](const QString& text) -> std::optional<QString> {
                                          if (text.isEmpty()) {
                                              return kRegisterPasswordRequired;
                                          }
                                          return std::nullopt;
                                      } },
        card);
    // The validator reads _password when it runs, not when it is created, so submit compares with
    // the password as it stands then, even if it was edited after the confirmation.
    _confirm = new AuthTextField(
        { .label = kConfirmLabel,
            .hint = kConfirmHint,
            .icon = icons::kLock,
            .secret = true,
            .validator = [this](const QString& text) { return validateConfirm(text, _password->text()); } },
        card);
    _nickname = new AuthTextField(
        { .label = kNicknameLabel, .hint = kNicknameHint, .icon = icons::kBadge, .validator = {} }, card);
    _username->setObjectName(QStringLiteral("usernameField"));
    _email->setObjectName(QStringLiteral("emailField"));
    _password->setObjectName(QStringLiteral("passwordField"));
    _confirm->setObjectName(QStringLiteral("confirmField"));
    _nickname->setObjectName(QStringLiteral("nicknameField"));

    // This one list sets both the order on the card and the focus chain. The first four fields
    // pass the focus to the next one; the last has no successor, so its signal starts the
    // registration instead. A field added at the end has to take over that connection.
    const std::vector<AuthTextField*> order { _username, _email, _password, _confirm, _nickname };
    for (size_t i = 0; i < order.size(); ++i) {
        body->addWidget(order[i]);
        if (i + 1 < order.size()) {
            AuthTextField* next = order[i + 1];
            connect(order[i], &AuthTextField::submitted, this, [next] { next->edit()->setFocus(); });
        }
    }
    connect(_nickname, &AuthTextField::submitted, this, &RegisterPage::startSubmit);

    _errorBox = new QLabel(card);
    _errorBox->setObjectName(QStringLiteral("registerError"));
    // The message can come from a failure and not from this page, so it is shown literally;
    // QLabel's automatic format would render text that looks like markup.
    _errorBox->setTextFormat(Qt::PlainText);
    _errorBox->setWordWrap(true);
    _errorBox->setFont(AppTypography::font(AppTypography::Role::BodyMedium));
    // The selector uses the object name set above, so the two have to change together. The first
    // arg() call fills %1 and %2 in one pass, and the second puts the radius, 10, into %3.
    _errorBox->setStyleSheet(
        QStringLiteral("#registerError { background: %1; color: %2; border: none;"
                       " border-radius: %3px; padding: 10px 12px; }")
            .arg(AppColors::css(auth_style::kErrorBackground), AppColors::css(auth_style::kErrorText))
            .arg(auth_style::kErrorBoxRadius));
    _errorBox->hide();
    body->addWidget(_errorBox);

    _submitButton = new AuthSubmitButton(kRegisterSubmit, card);
    connect(_submitButton, &QPushButton::clicked, this, &RegisterPage::startSubmit);
    body->addWidget(_submitButton);

    QPushButton* toLogin = card->addFooter(kHaveAccount, kToLogin);
    toLogin->setObjectName(QStringLiteral("loginLink"));
    connect(toLogin, &QPushButton::clicked, this, [this] {
        if (_context.navigator) {
            _context.navigator->go(locations::login());
        }
    });
    return card;
}

void RegisterPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyWidth(width());
}

// The brand panel and the header take turns: exactly one of them is visible at either width.
void RegisterPage::applyWidth(int width)
{
    const bool desktop = AppBreakpoints::isDesktop(QSizeF(width, height()));
    _brandPanel->setVisible(desktop);
    _header->setVisible(!desktop);
}

// The one place that changes the error, so the stored message, the label's text and its visibility
// stay in step. No message hides the box, and the layout closes the gap.
void RegisterPage::setErrorMessage(std::optional<QString> message)
{
    _errorMessage = std::move(message);
    _errorBox->setText(_errorMessage.value_or(QString()));
    _errorBox->setVisible(_errorMessage.has_value());
}

void RegisterPage::setSubmitting(bool submitting)
{
    _submitting = submitting;
    _submitButton->setEnabled(!submitting);
    _submitButton->setBusy(submitting);
}

// The registration runs on after the returned task is dropped, and submit catches the errors of
// the call itself.
void RegisterPage::startSubmit()
{
    submit();
}

QCoro::Task<> RegisterPage::submit()
{
    if (_submitting) {
        co_return;
    }
    // validate() stands on the left of && so that it runs for each of the four fields even after
    // one has failed; the other way round, the first bad field would stop the later checks. The
    // nickname is optional and has no rule.
    bool valid = true;
    for (AuthTextField* field : { _username, _email, _password, _confirm }) {
        valid = field->validate() && valid;
    }
    if (!valid) {
        co_return;
    }
    setSubmitting(true);
    setErrorMessage(std::nullopt);

    QPointer<RegisterPage> self(this);
    ProviderContainer* container = _context.container;
    // The navigator may also be gone when the coroutine resumes, so it is held by a pointer that
    // then turns null.
    QPointer<Navigator> navigator = _context.navigator;
    const QString email = text::trim(_email->text());
    const QString nickname = text::trim(_nickname->text());
    const QString password = _password->text();
    const QString username = text::trim(_username->text());
    std::exception_ptr error;
    try {
        SessionController& controller = container->notifier(sessionControllerProvider);
        // All four arguments are QStrings, so the compiler would not notice a swapped order:
        // email, nickname, password, user name. An address or nickname left out is passed as an
        // empty string.
        QCoro::Task<> registration = controller.registerAccount(email, nickname, password, username);
        co_await std::move(registration);
    } catch (...) {
        error = std::current_exception();
    }
    // Without the page there is nowhere to show the outcome, so both success and failure end here.
    if (!self) {
        co_return;
    }
    if (!error) {
        if (OverlayHost* host = OverlayHost::of(this)) {
            host->showSnackBar(
                kRegistered, SnackBarOptions { .duration = std::chrono::milliseconds(4000), .action = std::nullopt });
        }
        // Leaving comes last: the snack bar host is looked up from this page and the button
        // belongs to it, so both are dealt with before go() replaces the page.
        setSubmitting(false);
        if (navigator) {
            navigator->go(locations::login()); // replaces this page
        }
        co_return;
    }
    // The fields keep their content, so the user can correct it and submit again; the next valid
    // attempt clears the message.
    qCDebug(lcRegisterPage).noquote() << "register error:" << errorText(error);
    setErrorMessage(failureMessageOr(error, kRegisterFailed));
    setSubmitting(false);
}

} // namespace kestrine
