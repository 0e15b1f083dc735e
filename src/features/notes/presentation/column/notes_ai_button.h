#pragma once

#include "features/notes/presentation/column/notes_column_style.h"

#include <QAbstractButton>

namespace kestrine {

class BusySpinner;

// A button of the AI actions: a rounded box in its background colour holding the icon (a small
// spinner while busy) and the label in its foreground colour. While busy it takes no taps.
class NotesAiButton final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotesAiButton)

public:
    NotesAiButton(char16_t glyph, const QString& label, const QString& busyLabel,
        notes_column_style::AiButtonColors colors, QWidget* parent = nullptr);

    void setBusy(bool busy);
    bool isBusy() const { return _busy; }
    char16_t glyph() const { return _glyph; }
    QRgb foreground() const { return _colors.foreground; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    char16_t _glyph;
    QString _label;
    QString _busyLabel;
    notes_column_style::AiButtonColors _colors;
    bool _busy = false;
    BusySpinner* _spinner;
};

} // namespace kestrine
