#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace kestrine {

// A centred empty state: a large grey icon, a message and a filled button with a plus icon.
class NotesEmptyState final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotesEmptyState)

public:
    NotesEmptyState(char16_t glyph, int iconSize, const QString& message, int messageSize, const QString& actionLabel,
        QWidget* parent = nullptr);
    ~NotesEmptyState() override;

    void setContent(char16_t glyph, const QString& message, const QString& actionLabel);

signals:
    void actionPressed();

private:
    QLabel* _icon;
    QLabel* _message;
    QPushButton* _button;
    int _iconSize;
};

} // namespace kestrine
