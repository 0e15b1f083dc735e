/*
 * Declares the sign-in page and the state its submit button depends on. _captchaToken is filled
 * when the captcha is verified, and _submitting is true while a sign-in runs; submit returns at
 * once when the token is missing or a sign-in is already running. The accessors let outside code
 * read the widgets and this state.
 */
#pragma once

#include "core/navigation/page_context.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QBoxLayout;
class QPushButton;
class QToolButton;

namespace kestrine {

class AuthCard;
class ProviderContainer;
class AuthSubmitButton;
class AuthTextField;
class BrandHeader;
class RememberMe;
class SlideCaptcha;

// The sign-in screen: e-mail and password, the slide captcha, then the session controller. It
// never leaves by itself after a sign-in: the router's redirect does once the session changes.
class LoginPage final : public QWidget {
    Q_OBJECT
public:
    explicit LoginPage(PageContext context, QWidget* parent = nullptr);
    ~LoginPage() override;
    Q_DISABLE_COPY_MOVE(LoginPage)

    AuthTextField* accountField() const { return _account; }
    AuthTextField* passwordField() const { return _password; }
    // Ask again instead of keeping the pointer: a failed sign-in replaces the captcha and deletes
    // the old one.
    SlideCaptcha* captcha() const { return _captcha; }
    AuthSubmitButton* submitButton() const { return _submitButton; }
    const std::optional<QString>& captchaToken() const { return _captchaToken; }
    bool isSubmitting() const { return _submitting; }
    bool isDesktopLayout() const { return _desktop; }

    QCoro::Task<> submit();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void setupLayout();
    AuthCard* setupCard();
    void applyWidth(int width);
    void replaceCaptcha();
    void refreshButton();
    void restoreLastAccount();
    static void rememberLastAccount(ProviderContainer& container, const QString& account);
    void startSubmit();

    PageContext _context;
    std::optional<QString> _captchaToken;
    bool _submitting = false;
    bool _desktop = false;

    // Plain pointers, set while the constructor builds the layout; Qt's parent-child ownership
    // deletes the objects.
    QWidget* _backRow = nullptr;
    BrandHeader* _header = nullptr;
    AuthTextField* _account = nullptr;
    AuthTextField* _password = nullptr;
    RememberMe* _rememberMe = nullptr;
    QBoxLayout* _captchaSlot = nullptr;
    SlideCaptcha* _captcha = nullptr;
    AuthSubmitButton* _submitButton = nullptr;
};

} // namespace kestrine
