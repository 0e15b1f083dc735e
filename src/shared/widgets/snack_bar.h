/*
 * A message widget that paints its own background and reports a press of its optional button; it
 * neither times nor closes itself.
 */
#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace kestrine {

// A one-line message at the bottom edge, with an optional action.
class SnackBar final : public QWidget {
    Q_OBJECT
public:
    SnackBar(const QString& text, const QString& actionLabel, QWidget* parent);
    Q_DISABLE_COPY_MOVE(SnackBar)

    QString text() const;
    QColor background() const { return _background; }
    // Repaints the bar only; the text and action colours stay as the constructor set them.
    void setBackground(const QColor& color);
    // Null when the bar was built with an empty action label.
    QPushButton* actionButton() const { return _action; }

Q_SIGNALS:
    void actionPressed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* _label;
    QPushButton* _action = nullptr;
    QColor _background;
};

} // namespace kestrine
