#pragma once

#include <QFrame>

class QMargins;
class QPushButton;
class QScrollArea;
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

class BrandHeader;

// The vertical scroll view of an account page: the brand header above `card`, both centred, on the
// page background. `header` receives the header so the page can hide it on wide windows.
QScrollArea* authScrollColumn(
    QWidget* page, const QString& contentName, const QMargins& margins, QWidget* card, BrandHeader*& header);

} // namespace kestrine
