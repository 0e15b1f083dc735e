#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QToolButton;

namespace kestrine {

// A labelled input of the sign-in screens: label above, a rounded box with a leading icon, an
// optional eye button for secret text, and the validator's message below once the form has been
// checked.
class AuthTextField final : public QWidget {
    Q_OBJECT
public:
    // Returns the message to show, or none when the text is valid.
    using Validator = std::function<std::optional<QString>(const QString& text)>;

    struct Options {
        QString label;
        QString hint;
        char16_t icon = 0;
        // Secret text, hidden at first.
        bool secret = false;
        // A button that shows and hides the secret text.
        bool revealButton = false;
        Validator validator;
    };

    explicit AuthTextField(Options options, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(AuthTextField)

    QLineEdit* edit() const { return _edit; }
    QString text() const;
    void setText(const QString& text);
    QString errorText() const;
    bool isTextHidden() const;
    void setTextHidden(bool hidden);
    QToolButton* revealButton() const { return _reveal; }

    // Runs the validator and shows (or clears) its message; true when valid.
    bool validate();

Q_SIGNALS:
    // Enter in the field.
    void submitted();

private:
    void updateRevealIcon();

    Options _options;
    QLineEdit* _edit;
    QLabel* _error;
    QToolButton* _reveal = nullptr;
};

} // namespace kestrine
