#pragma once

#include "core/navigation/page_context.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;

namespace kestrine {

class AuthSubmitButton;
class AuthTextField;
class BrandHeader;
class BrandPanel;
class ProviderContainer;

// The sign-up screen. A registration does not sign in: on success the learner is sent to "/login".
class RegisterPage final : public QWidget {
    Q_OBJECT
public:
    explicit RegisterPage(PageContext context, QWidget* parent = nullptr);
    ~RegisterPage() override;
    Q_DISABLE_COPY_MOVE(RegisterPage)

    // The form's rules: the message to show, or none when the text is valid.
    static std::optional<QString> validateUsername(const std::optional<QString>& text);
    static std::optional<QString> validateEmail(const std::optional<QString>& text);
    static std::optional<QString> validateConfirm(const std::optional<QString>& text, const QString& password);

    AuthTextField* usernameField() const { return _username; }
    AuthTextField* emailField() const { return _email; }
    AuthTextField* passwordField() const { return _password; }
    AuthTextField* confirmField() const { return _confirm; }
    AuthTextField* nicknameField() const { return _nickname; }
    AuthSubmitButton* submitButton() const { return _submitButton; }
    // The red box's message, or none while it is hidden.
    std::optional<QString> errorMessage() const { return _errorMessage; }
    bool isSubmitting() const { return _submitting; }

    QCoro::Task<> submit();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void setupLayout();
    QWidget* setupCard();
    void applyWidth(int width);
    void setErrorMessage(std::optional<QString> message);
    void setSubmitting(bool submitting);
    void startSubmit();

    PageContext _context;
    bool _submitting = false;
    std::optional<QString> _errorMessage;

    BrandPanel* _brandPanel = nullptr;
    BrandHeader* _header = nullptr;
    AuthTextField* _username = nullptr;
    AuthTextField* _email = nullptr;
    AuthTextField* _password = nullptr;
    AuthTextField* _confirm = nullptr;
    AuthTextField* _nickname = nullptr;
    QLabel* _errorBox = nullptr;
    AuthSubmitButton* _submitButton = nullptr;
};

} // namespace kestrine
