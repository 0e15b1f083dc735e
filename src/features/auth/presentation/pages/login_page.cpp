/*
 * Builds the sign-in form and runs a sign-in from it. setupLayout stacks the back row over a
 * scrolling card, and setupCard fills that card with the text fields, the options row, the slide
 * captcha and the submit button. A verified captcha leaves its token in _captchaToken, and
 * refreshButton derives the button's state from that token and _submitting. submit then checks the
 * fields, awaits the session controller's login and either stores the account name for the next
 * visit or shows the failure and installs a new captcha.
 */
#include "features/auth/presentation/pages/login_page.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_breakpoints.h"
#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/widgets/fill_background.h"
#include "core/errors/app_failure.h"
#include "core/errors/error_text.h"
#include "core/navigation/locations.h"
#include "core/navigation/navigator.h"
#include "core/providers/provider_container.h"
#include "core/storage/preferences.h"
#include "core/storage/storage_providers.h"
#include "core/text/text_util.h"
#include "features/auth/auth_providers.h"
#include "features/auth/presentation/auth_style.h"
#include "features/auth/presentation/widgets/auth_card.h"
#include "features/auth/presentation/widgets/auth_submit_button.h"
#include "features/auth/presentation/widgets/auth_text_field.h"
#include "features/auth/presentation/widgets/brand_header.h"
#include "features/auth/presentation/widgets/remember_me.h"
#include "features/auth/presentation/widgets/slide_captcha.h"
#include "shared/widgets/overlay_host.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrine {

// Debug messages are off at this threshold; the logging rule kestrine.auth.login.debug=true turns
// them on.
Q_LOGGING_CATEGORY(lcLoginPage, "kestrine.auth.login", QtWarningMsg)

namespace {

const QString kCardTitle = QStringLiteral("欢迎回来");
const QString kCardSubtitle = QStringLiteral("登录你的 Kestrine 澄笺 账号，继续学习之旅");
const QString kEmailLabel = QStringLiteral("邮箱地址");
const QString kEmailHint = QStringLiteral("you@example.com");
const QString kEmailRequired = QStringLiteral("请输入邮箱地址");
const QString kPasswordLabel = QStringLiteral("密码");
const QString kPasswordHint = QStringLiteral("输入密码");
const QString kPasswordRequired = QStringLiteral("请输入密码");
const QString kForgotPassword = QStringLiteral("忘记密码？");
const QString kSubmit = QStringLiteral("登录");
const QString kNoAccount = QStringLiteral("还没有账号？");
const QString kRegister = QStringLiteral("立即注册");
const QString kLoginFailed = QStringLiteral("登录失败，请检查账号密码和网络后重试");

} // namespace

// The order matters: restoreLastAccount writes into _account and refreshButton uses _submitButton,
// and setupLayout creates both. The button starts disabled because there is no captcha token yet.
LoginPage::LoginPage(PageContext context, QWidget* parent)
    : QWidget(parent)
    , _context(context)
{
    setObjectName(QStringLiteral("loginPage"));
    setupLayout();
    restoreLastAccount();
    refreshButton();
}

LoginPage::~LoginPage() = default;

void LoginPage::setupLayout()
{
    fillBackground(this, AppColors::color(auth_style::kPageBackground));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    _backRow = new QWidget(this);
    auto* backLayout = new QHBoxLayout(_backRow);
    backLayout->setContentsMargins(8, 8, 8, 0);
    auto* back = new QToolButton(_backRow);
    back->setObjectName(QStringLiteral("backButton"));
    back->setAutoRaise(true);
    back->setIconSize(QSize(24, 24));
    back->setIcon(MaterialIcons::icon({ icons::kArrowBack, IconStyle::Filled }, AppColors::color(auth_style::kTitle)));
    back->setCursor(Qt::PointingHandCursor);
    connect(back, &QToolButton::clicked, this, [this] {
        if (_context.navigator) {
            _context.navigator->go(locations::home());
        }
    });
    backLayout->addWidget(back);
    backLayout->addStretch(1);
    outer->addWidget(_backRow);

    // setupCard runs before authScrollColumn, as one of its arguments. applyWidth needs _header,
    // so this call has to come before the first resize.
    QScrollArea* scroll
        = authScrollColumn(this, QStringLiteral("loginContent"), QMargins(20, 24, 20, 32), setupCard(), _header);
    outer->addWidget(scroll, 1);
}

AuthCard* LoginPage::setupCard()
{
    auto* card = new AuthCard(kCardTitle, kCardSubtitle, this);
    QVBoxLayout* body = card->body();

    _account = new AuthTextField({ .label = kEmailLabel,
                                     .hint = kEmailHint,
                                     .icon = icons::kEmail,
                                     .validator = [](const QString& text) -> std::optional<QString> {
                                         if (text::trim(text).isEmpty()) {
                                             return kEmailRequired;
                                         }
                                         return std::nullopt;
                                     } },
        card);
    _account->setObjectName(QStringLiteral("accountField"));
    _account->edit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    body->addWidget(_account);

    _password = new AuthTextField({ .label = kPasswordLabel,
                                      .hint = kPasswordHint,
                                      .icon = icons::kLock,
                                      .secret = true,
                                      .revealButton = true,
                                      .validator = [](const QString& text) -> std::optional<QString> {
                                          // Not trimmed, unlike the account: three spaces pass
                                          // here, and submit sends them unchanged.
                                          if (text.isEmpty()) {
                                              return kPasswordRequired;
                                          }
                                          return std::nullopt;
                                      } },
        card);
    _password->setObjectName(QStringLiteral("passwordField"));
    body->addWidget(_password);
    // Submitting the account field only moves the focus on. Submitting the password field starts
    // the sign-in without going through the button, which is why submit repeats the button's
    // conditions.
    connect(_account, &AuthTextField::submitted, this, [this] { _password->edit()->setFocus(); });
    connect(_password, &AuthTextField::submitted, this, &LoginPage::startSubmit);

    auto* optionsRow = new QHBoxLayout();
    _rememberMe = new RememberMe(card);
    optionsRow->addWidget(_rememberMe);
    optionsRow->addStretch(1);
    QPushButton* forgot = AuthCard::link(kForgotPassword, card);
    forgot->setObjectName(QStringLiteral("forgotPasswordLink"));
    connect(forgot, &QPushButton::clicked, this, [this] {
        if (_context.navigator) {
            // No reset flow exists: the router shows its page for an unknown location.
            _context.navigator->push(locations::forgotPassword());
        }
    });
    optionsRow->addWidget(forgot);
    body->addLayout(optionsRow);

    // The captcha has a layout of its own, so it can be exchanged in place between the options row
    // and the button. _submitButton is still null here, so replaceCaptcha may call refreshButton
    // only from the captcha's signals.
    _captchaSlot = new QVBoxLayout();
    _captchaSlot->setContentsMargins(0, 0, 0, 0);
    body->addLayout(_captchaSlot);
    replaceCaptcha();

    _submitButton = new AuthSubmitButton(kSubmit, card);
    connect(_submitButton, &QPushButton::clicked, this, &LoginPage::startSubmit);
    body->addWidget(_submitButton);

    QPushButton* registerLink = card->addFooter(kNoAccount, kRegister);
    registerLink->setObjectName(QStringLiteral("registerLink"));
    connect(registerLink, &QPushButton::clicked, this, [this] {
        if (_context.navigator) {
            _context.navigator->push(locations::registration());
        }
    });
    return card;
}

// Puts a new captcha into the slot; the first call, from setupCard, finds no old one to remove.
// _captchaToken is left as it is, so a caller that discards a solved captcha has to reset the
// token too.
void LoginPage::replaceCaptcha()
{
    if (_captcha) {
        _captchaSlot->removeWidget(_captcha);
        _captcha->hide();
        _captcha->deleteLater();
    }
    _captcha = new SlideCaptcha(*_context.container, this);
    connect(_captcha, &SlideCaptcha::verified, this, [this](const QString& token) {
        _captchaToken = token;
        refreshButton();
    });
    connect(_captcha, &SlideCaptcha::resetDone, this, [this] {
        _captchaToken.reset();
        refreshButton();
    });
    _captchaSlot->addWidget(_captcha);
}

// Has to run after a change of _submitting or _captchaToken. With a token and a sign-in under way
// the button is disabled and busy; without a token it is disabled and idle.
void LoginPage::refreshButton()
{
    _submitButton->setEnabled(!_submitting && _captchaToken.has_value());
    _submitButton->setBusy(_submitting);
}

void LoginPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyWidth(width());
}

void LoginPage::applyWidth(int width)
{
    _desktop = AppBreakpoints::isDesktop(QSizeF(width, height()));
    _backRow->setVisible(!_desktop);
    _header->setVisible(!_desktop);
}

// A missing stored account reads as an empty string and changes nothing. Text already in the field
// wins over the stored account.
void LoginPage::restoreLastAccount()
{
    const std::optional<QString> stored = _context.container->read(preferencesProvider)->lastLoginAccount();
    const QString account = stored.value_or(QString());
    if (!account.isEmpty() && _account->text().isEmpty()) {
        _account->setText(account);
    }
}

// Static and handed its container, because submit calls this after the await, when the page may
// already be destroyed.
void LoginPage::rememberLastAccount(ProviderContainer& container, const QString& account)
{
    if (!account.isEmpty()) {
        container.read(preferencesProvider)->setLastLoginAccount(account);
    }
}

// Dropping the returned task does not stop the sign-in: a QCoro task starts running at the call
// and continues by itself. Nobody awaits it here, so submit catches the errors of the login
// itself.
void LoginPage::startSubmit()
{
    submit();
}

QCoro::Task<> LoginPage::submit()
{
    if (_submitting || !_captchaToken) {
        co_return;
    }
    // Both checks run before the test, so one attempt validates both fields; joining the calls
    // with && would skip the password after a bad account.
    const bool accountValid = _account->validate();
    const bool passwordValid = _password->validate();
    if (!accountValid || !passwordValid) {
        co_return;
    }
    _submitting = true;
    refreshButton();

    // After the await `this` may point to a destroyed page. self becomes null in that case and is
    // tested before members are used; the input is copied to locals beforehand for the same
    // reason.
    QPointer<LoginPage> self(this);
    // The container outlives the page; the page may be gone once the sign-in has changed the session.
    ProviderContainer* container = _context.container;
    const QString account = text::trim(_account->text());
    const QString password = _password->text();
    const QString captchaToken = *_captchaToken;
    std::exception_ptr error;
    try {
        SessionController& controller = container->notifier(sessionControllerProvider);
        // All three arguments are QStrings, so the compiler would not notice a swapped order:
        // account, captcha token, password.
        QCoro::Task<> login = controller.login(account, captchaToken, password);
        co_await std::move(login);
        rememberLastAccount(*container, account);
        if (self) {
            if (OverlayHost* host = OverlayHost::of(this)) {
                host->clearSnackBars();
            }
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        // The error's text only: it never holds the password or the captcha token.
        qCDebug(lcLoginPage).noquote() << "_submit error:" << errorText(error);
        if (self) {
            if (OverlayHost* host = OverlayHost::of(this)) {
                host->showSnackBar(failureMessageOr(error, kLoginFailed));
            }
            // The token has to go together with its captcha; if it stayed, refreshButton would
            // enable the button next to an unsolved captcha.
            _captchaToken.reset();
            replaceCaptcha();
        }
    }
    // Reached after success and failure alike. After a failure the button stays disabled until the
    // new captcha is verified.
    if (self) {
        _submitting = false;
        refreshButton();
    }
}

} // namespace kestrine
