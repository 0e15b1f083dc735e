#pragma once

#include <QPointer>
#include <QWidget>

class QLineEdit;
class QStackedWidget;
class QToolButton;

namespace kestrine {

class ElidedLabel;
class NotesAiActions;
class NotesAiButton;
class NotesAiRow;
class NotesLibraryPageState;
class NotesReadButton;

// The head of the editor column. Full form: note icon, the title (double tap to edit), the four AI
// buttons, read aloud, share and, while the right panel is hidden, the chevron that shows it.
// Compact form: the AI buttons, read aloud and share, at the right end. Every control shows whole:
// AI buttons that do not fit wait behind "更多".
class NotesColumnHeader final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotesColumnHeader)

public:
    NotesColumnHeader(NotesLibraryPageState* state, NotesAiActions* actions, bool compact, QWidget* parent = nullptr);

    // Shows the state's fields (title, editing, busy flags, chevron).
    void refresh();

    ElidedLabel* titleLabel() const { return _titleLabel; }
    QLineEdit* titleField() const { return _titleField; }
    NotesAiButton* aiButton(int index) const;
    NotesAiRow* aiRow() const { return _ai; }
    NotesReadButton* readButton() const { return _read; }
    QToolButton* shareButton() const { return _share; }
    QToolButton* chevron() const { return _chevron; }

Q_SIGNALS:
    void shareRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void startTitleEdit();
    void onTitleEdited();

    QPointer<NotesLibraryPageState> _state;
    QStackedWidget* _title = nullptr;
    ElidedLabel* _titleLabel = nullptr;
    QLineEdit* _titleField = nullptr;
    NotesAiRow* _ai = nullptr;
    NotesReadButton* _read = nullptr;
    QToolButton* _share = nullptr;
    QToolButton* _chevron = nullptr;
};

} // namespace kestrine
