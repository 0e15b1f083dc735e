#pragma once

#include <QPointer>
#include <QWidget>

namespace kestrine {

class NotesEditorView;
class NotesLibraryPageState;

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

private:
    // Shows the state's open note in the editor view.
    void refresh();

    NotesLibraryPageState* _state;
    bool _compact;
    NotesEditorView* _editor = nullptr;
};

} // namespace kestrine
