#include "features/notes/presentation/column/notes_editor_column.h"

#include "core/platform/platform_providers.h"
#include "core/providers/providers.h"
#include "features/notes/presentation/library/notes_library_page_state.h"
#include "features/notes/presentation/notes_editor_view.h"

#include <QVBoxLayout>

namespace kestrine {

NotesEditorColumn::NotesEditorColumn(NotesLibraryPageState* state, bool compact, QWidget* parent)
    : QWidget(parent)
    , _state(state)
    , _compact(compact)
{
    ProviderContainer* container = state->context().container;
    _editor = new NotesEditorView(container, container ? container->read(urlLauncherProvider) : nullptr, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_editor);
    state->setEditor(_editor);
    connect(state, &NotesLibraryPageState::changed, this, &NotesEditorColumn::refresh);
    refresh();
}

NotesEditorColumn::~NotesEditorColumn()
{
    if (_state->editor() == _editor) {
        _state->setEditor(nullptr);
    }
}

void NotesEditorColumn::refresh()
{
    if (_state->_selectedDocId) {
        _editor->setNote(*_state->_selectedDocId, _state->_selectedFolderId, _state->_locateWord.value_or(QString()));
    }
}

} // namespace kestrine
