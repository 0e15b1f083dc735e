/*
 * Assembles the note column and keeps it in step with the page state. The constructor stacks
 * header, toolbar, error strip and editor, registers the editor with the state and then listens
 * for the state's change signal. Each change runs refresh, which passes the selected note, the
 * error text and a pending focus request on to the widgets. In the other direction, header and
 * toolbar signals start coroutines that work on the open-note handle and use the column as their
 * anchor.
 */
#include "features/notes/presentation/column/notes_editor_column.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_colors.h"
#include "core/platform/platform_providers.h"
#include "core/providers/providers.h"
#include "features/notes/presentation/column/notes_ai_actions.h"
#include "features/notes/presentation/column/notes_attachments_dialog.h"
#include "features/notes/presentation/column/notes_column_header.h"
#include "features/notes/presentation/column/notes_column_style.h"
#include "features/notes/presentation/column/notes_column_target.h"
#include "features/notes/presentation/column/notes_column_toolbar.h"
#include "features/notes/presentation/column/notes_column_widgets.h"
#include "features/notes/presentation/column/notes_image_insertion.h"
#include "features/notes/presentation/column/notes_import_dialog.h"
#include "features/notes/presentation/column/notes_share.h"
#include "features/notes/presentation/library/notes_library_page_state.h"
#include "features/notes/presentation/notes_editor_view.h"
#include "shared/widgets/styled_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrine {

namespace {

const QString kColumnCloseError = QStringLiteral("关闭");

} // namespace

NotesEditorColumn::NotesEditorColumn(NotesLibraryPageState* state, bool compact, QWidget* parent)
    : QWidget(parent)
    , _state(state)
{
    ProviderContainer* container = state->context().container;
    // The order matters here: the AI actions take the open-note handle, and the header takes the
    // AI actions, so each must exist before the next is built.
    _openNote = new NotesOpenNote(state, this);
    _ai = new NotesAiActions(_openNote, this, this);
    _header = new NotesColumnHeader(state, _ai, compact, this);
    _toolbar = new NotesColumnToolbar(state, this);
    // Without a container the editor is still created, only with a null launcher.
    _editor = new NotesEditorView(container, container ? container->read(urlLauncherProvider) : nullptr, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(_header);
    layout->addWidget(_toolbar);
    layout->addWidget(setupErrorStrip());
    // The stretch gives the editor all the height that the other three leave, so it shrinks when
    // the error strip appears.
    layout->addWidget(_editor, 1);
    state->setEditor(_editor);
    // The lambdas drop the returned task. A QCoro task starts at once and runs on to its end
    // without being held.
    connect(_header, &NotesColumnHeader::shareRequested, this, [this] { onShare(); });
    connect(_toolbar, &NotesColumnToolbar::insertImageRequested, this, [this] { pickAndInsertImage(); });
    connect(_toolbar, &NotesColumnToolbar::importRequested, this, [this] { showImportDialog(); });
    connect(_toolbar, &NotesColumnToolbar::attachmentsRequested, this, [this] { showAttachmentDialog(); });
    connect(state, &NotesLibraryPageState::changed, this, &NotesEditorColumn::refresh);
    // The signal reports later changes only, so the first fill is done by hand.
    refresh();
}

NotesEditorColumn::~NotesEditorColumn()
{
    // Another column may have registered its own editor with the same state by now. Clearing
    // without this test would take that editor away from the state.
    if (_state->editor() == _editor) {
        _state->setEditor(nullptr);
    }
}

QWidget* NotesEditorColumn::setupErrorStrip()
{
    namespace style = notes_column_style;
    _errorStrip = new QWidget(this);
    _errorStrip->setObjectName(QStringLiteral("notesErrorStrip"));
    _errorStrip->setAttribute(Qt::WA_StyledBackground);
    // The rule is bound to the object name so that the background does not spread to the icon,
    // label and button inside the strip.
    _errorStrip->setStyleSheet(
        QStringLiteral("#notesErrorStrip { background: %1; }").arg(AppColors::css(style::kErrorStripGround)));
    auto* row = new QHBoxLayout(_errorStrip);
    row->setContentsMargins(16, 6, 8, 6);
    row->setSpacing(8);
    row->addWidget(iconLabel(style::glyph::kError, 16, style::kErrorStripText, _errorStrip));
    _errorText = notesLabel(QString(), 12, style::kErrorStripText, QFont::Normal, _errorStrip);
    _errorText->setObjectName(QStringLiteral("notesErrorText"));
    _errorText->setWordWrap(true);
    row->addWidget(_errorText, 1);
    QToolButton* close = notesToolbarButton(icons::kClose, kColumnCloseError, _errorStrip);
    close->setObjectName(QStringLiteral("notesErrorClose"));
    // The button only clears the error held in the state. Showing and hiding the strip is left to
    // refresh, which goes by whether an error is set.
    connect(close, &QToolButton::clicked, this, [this] { _state->update([this] { _state->_aiError.reset(); }); });
    row->addWidget(close);
    _errorStrip->hide();
    return _errorStrip;
}

// Runs on each change signal, whatever has changed, so its steps must bear being repeated with the
// same values.
void NotesEditorColumn::refresh()
{
    _header->refresh();
    _errorStrip->setVisible(_state->_aiError.has_value());
    _errorText->setText(_state->_aiError.value_or(QString()));
    // With no note selected the editor is left as it is and is not emptied.
    if (_state->_selectedDocId) {
        _editor->setNote(*_state->_selectedDocId, _state->_selectedFolderId, _state->_locateWord.value_or(QString()));
        // A focus request is used once. It is reset before focusing, or each later change would
        // pull the focus back into the editor. A request for note "a" while "b" is selected stays
        // pending until "a" is the selected one.
        if (_state->_noteToFocus == _state->_selectedDocId) {
            _state->_noteToFocus.reset();
            _editor->focusWhenEditable();
        }
    }
}

// Like the three coroutines below, this touches no member after its co_await, so it can still
// finish when the column is destroyed in the meantime.
QCoro::Task<> NotesEditorColumn::pickAndInsertImage()
{
    auto inserting = notesPickAndInsertImage(_openNote, this);
    co_await std::move(inserting);
}

QCoro::Task<> NotesEditorColumn::showImportDialog()
{
    auto showing = notesShowImportDialog(_openNote, this);
    co_await std::move(showing);
}

QCoro::Task<> NotesEditorColumn::showAttachmentDialog()
{
    auto showing = notesShowAttachmentDialog(_openNote, this);
    co_await std::move(showing);
}

QCoro::Task<> NotesEditorColumn::onShare()
{
    auto showing = notesShowShareSheet(_openNote, this);
    co_await std::move(showing);
}

} // namespace kestrine
