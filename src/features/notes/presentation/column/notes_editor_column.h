#pragma once

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QLabel;

namespace kestrine {

class NotesAiActions;
class NotesColumnHeader;
class NotesColumnToolbar;
class NotesEditorView;
class NotesLibraryPageState;
class NotesOpenNote;

// The column that shows the open note of the library: its header, toolbar and message bars around
// the note's editor view. The full form sits in the desktop and tablet layouts, the compact form in
// the phone reader. Everything it does to the note goes through the editor view's operations.
class NotesEditorColumn final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotesEditorColumn)

public:
    NotesEditorColumn(NotesLibraryPageState* state, bool compact, QWidget* parent = nullptr);
    ~NotesEditorColumn() override;

    NotesEditorView* editor() const { return _editor; }
    NotesColumnHeader* header() const { return _header; }
    NotesColumnToolbar* toolbar() const { return _toolbar; }
    NotesAiActions* aiActions() const { return _ai; }
    NotesOpenNote* openNote() const { return _openNote; }
    QWidget* errorStrip() const { return _errorStrip; }
    QLabel* errorText() const { return _errorText; }

    // The actions of the toolbar's file items and of the share icon.
    QCoro::Task<> pickAndInsertImage();
    QCoro::Task<> showImportDialog();
    QCoro::Task<> showAttachmentDialog();
    QCoro::Task<> onShare();

private:
    // Shows the state's open note in the editor view.
    void refresh();
    QWidget* setupErrorStrip();

    NotesLibraryPageState* _state;
    NotesOpenNote* _openNote = nullptr;
    NotesAiActions* _ai = nullptr;
    NotesColumnHeader* _header = nullptr;
    NotesColumnToolbar* _toolbar = nullptr;
    QWidget* _errorStrip = nullptr;
    QLabel* _errorText = nullptr;
    NotesEditorView* _editor = nullptr;
};

} // namespace kestrine
