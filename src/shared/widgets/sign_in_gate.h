#pragma once

#include <QColor>
#include <QWidget>

class QLabel;
class QPushButton;
class QStackedLayout;

namespace kestrine {

class ErrorLine;

// What the prompt of a SignInGate says.
struct SignInPrompt {
    char16_t icon = 0;
    int iconSize = 64;
    QRgb iconColor = 0;
    QString title;
    QString hint;
    QString button;
};

// The body of a page that only a signed-in learner uses: a spinner while the session loads, the
// session's failure, a prompt to sign in with its button, or the page's own content. The page
// decides which one shows.
class SignInGate final : public QWidget {
    Q_OBJECT
public:
    enum class State { SessionLoading, SessionFailed, LoginPrompt, Content };

    explicit SignInGate(const SignInPrompt& prompt, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(SignInGate)

    // The page's own content; the gate takes it.
    void setContent(QWidget* content);
    void showState(State state);
    // Shows the session's failure text.
    void showFailure(const QString& text);

    State state() const;
    // "sessionLoading", "sessionFailed", "loginPrompt" or "content".
    QString stateName() const;
    QString failureText() const;
    QPushButton* loginButton() const { return _loginButton; }

Q_SIGNALS:
    void signInRequested();

private:
    QStackedLayout* _stack = nullptr;
    QWidget* _loading = nullptr;
    QWidget* _failure = nullptr;
    ErrorLine* _failureLine = nullptr;
    QWidget* _prompt = nullptr;
    QPushButton* _loginButton = nullptr;
    QWidget* _content = nullptr;
};

} // namespace kestrine
