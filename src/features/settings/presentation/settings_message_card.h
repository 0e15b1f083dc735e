#pragma once

#include <QFrame>

#include <QString>

#include <optional>

class QLabel;

namespace kestrine {

// The outcome of an action on the settings page: green text on a pale green ground for a success,
// red on pale red for a failure, with a thin border of the same colour. Hidden without a message.
class SettingsMessageCard final : public QFrame {
    Q_OBJECT
public:
    enum class Kind { Success, Error };

    explicit SettingsMessageCard(Kind kind, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(SettingsMessageCard)

    void setMessage(const std::optional<QString>& message);
    const std::optional<QString>& message() const { return _message; }
    Kind kind() const { return _kind; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind _kind;
    QColor _color;
    std::optional<QString> _message;
    QLabel* _label = nullptr;
};

} // namespace kestrine
