#pragma once

#include <QFrame>

class QPushButton;
class QVBoxLayout;

namespace kestrine {

// The white card that holds a sign-in or registration form: title, one line below it, then the
// form's rows. At most 480 pixels wide.
class AuthCard final : public QFrame {
    Q_OBJECT
public:
    AuthCard(const QString& title, const QString& subtitle, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(AuthCard)

    QVBoxLayout* body() const { return _body; }

    // A text link in the brand colour.
    static QPushButton* link(const QString& text, QWidget* parent);
    // "<question> <link>", centred; returns the link.
    QPushButton* addFooter(const QString& question, const QString& linkText);

private:
    QVBoxLayout* _body;
};

} // namespace kestrine
