#pragma once

#include <QWidget>

namespace kestrine {

// A centred empty state: a large grey icon, a message and a filled button with a plus icon.
class NotesEmptyState final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotesEmptyState)

public:
    NotesEmptyState(char16_t glyph, int iconSize, const QString& message, int messageSize, const QString& actionLabel,
        QWidget* parent = nullptr);
    ~NotesEmptyState() override;

signals:
    void actionPressed();
};

} // namespace kestrine
