/*
 * Builds the row at the top of the editor column and keeps it in step with the page state. Data
 * flows one way through refresh(), which copies the state's fields into the widgets; typing, title
 * commits and the chevron write back to the state. The class makes no connection to the state's
 * signals, so after the first fill in the constructor a change shows only when refresh() is called
 * again. The compact form never creates the title stack or the chevron, so their pointers stay
 * null and must be checked before use.
 */
#include "features/notes/presentation/column/notes_column_header.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_typography.h"
#include "features/notes/presentation/column/notes_ai_actions.h"
#include "features/notes/presentation/column/notes_ai_button.h"
#include "features/notes/presentation/column/notes_ai_row.h"
#include "features/notes/presentation/column/notes_column_style.h"
#include "features/notes/presentation/column/notes_column_widgets.h"
#include "features/notes/presentation/column/notes_read_aloud.h"
#include "features/notes/presentation/column/notes_title_commit.h"
#include "features/notes/presentation/library/notes_library_page_state.h"
#include "shared/widgets/elided_label.h"
#include "shared/widgets/styled_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrine {

namespace {

namespace style = notes_column_style;

// Stands in only when the state holds no title at all; an empty title is shown as it is.
const QString kHeaderUntitled = QStringLiteral("未命名笔记");
const QString kHeaderShare = QStringLiteral("分享");
const QString kHeaderShowPanel = QStringLiteral("显示右侧面板");

// Shared by the label and the field, so the text keeps its size when the title switches to
// editing.
QFont headerTitleFont()
{
    QFont font = AppTypography::defaultFont();
    font.setPixelSize(14);
    font.setWeight(QFont::Medium);
    return font;
}

} // namespace

NotesColumnHeader::NotesColumnHeader(
    NotesLibraryPageState* state, NotesAiActions* actions, bool compact, QWidget* parent)
    : QWidget(parent)
    , _state(state)
{
    auto* layout = new QHBoxLayout(this);
    // The bottom margin is one pixel larger than the top one: paintEvent() draws the divider in
    // that pixel.
    layout->setContentsMargins(16, 8, 16, 9);
    layout->setSpacing(8);
    if (!compact) {
        layout->addWidget(iconLabel(icons::kDescription, 20, style::kToolbarIcon, this));
        _title = new QStackedWidget(this);
        // The title one line high in the middle of the field's height, cut with an ellipsis.
        auto* titlePage = new QWidget(_title);
        auto* titleColumn = new QVBoxLayout(titlePage);
        titleColumn->setContentsMargins(0, 0, 0, 0);
        titleColumn->setSpacing(0);
        _titleLabel = new ElidedLabel(1, titlePage);
        _titleLabel->setObjectName(QStringLiteral("notesTitleLabel"));
        _titleLabel->setFont(headerTitleFont());
        _titleLabel->setMinimumWidth(40);
        // Double clicks are delivered to the label, not to this widget, so they are picked up in
        // eventFilter().
        _titleLabel->installEventFilter(this);
        titleColumn->addStretch(1);
        titleColumn->addWidget(_titleLabel);
        titleColumn->addStretch(1);
        _titleField = new QLineEdit(_title);
        _titleField->setObjectName(QStringLiteral("notesTitleField"));
        _titleField->setFont(headerTitleFont());
        // textEdited fires for typing only, not for setText(), so filling the field from the state
        // does not write back to it.
        connect(_titleField, &QLineEdit::textEdited, this, [this](const QString& text) {
            if (_state) {
                _state->_titleText = text;
            }
        });
        // Fires on Enter and also when the field loses focus; onTitleEdited() copes with the
        // repeat.
        connect(_titleField, &QLineEdit::editingFinished, this, &NotesColumnHeader::onTitleEdited);
        _title->addWidget(titlePage);
        _title->addWidget(_titleField);
        _title->setFixedHeight(_titleField->sizeHint().height());
        layout->addWidget(_title, 3);
    }
    // Two fifths of the free width beside the title's three; what does not fit waits behind "更多".
    _ai = new NotesAiRow(actions, this);
    // In the compact form this is the only item with a stretch factor, so it takes all the free
    // width. In the full form 500 free pixels split into about 300 for the title and 200 here.
    layout->addWidget(_ai, compact ? 1 : 2);
    _read = new NotesReadButton(state, this);
    layout->addWidget(_read);
    _share = notesToolbarButton(style::glyph::kShare, kHeaderShare, this);
    _share->setObjectName(QStringLiteral("notesShareButton"));
    connect(_share, &QToolButton::clicked, this, &NotesColumnHeader::shareRequested);
    layout->addWidget(_share);
    if (!compact) {
        _chevron = notesToolbarButton(icons::kChevronLeft, kHeaderShowPanel, this);
        _chevron->setObjectName(QStringLiteral("notesChevron"));
        // The state is held by a QPointer and checked at click time, because it may be destroyed
        // before this widget.
        connect(_chevron, &QToolButton::clicked, this, [this] {
            if (_state) {
                _state->update([this] { _state->_showRightPanel = true; });
            }
        });
        layout->addWidget(_chevron);
    }
    refresh();
}

NotesAiButton* NotesColumnHeader::aiButton(int index) const
{
    return _ai->button(index);
}

void NotesColumnHeader::refresh()
{
    if (!_state) {
        return;
    }
    if (_title) {
        const QString title = _state->_selectedDocTitle.value_or(kHeaderUntitled);
        _titleLabel->setText(title);
        _titleLabel->setToolTip(title);
        // The indexes follow the order in which the constructor adds the pages: 0 is the label, 1
        // the field.
        _title->setCurrentIndex(_state->_editingTitle ? 1 : 0);
        // setText() moves the caret to the end. While the user types, both texts are already
        // equal, so a refresh in between leaves the caret alone.
        if (_state->_editingTitle && _titleField->text() != _state->_titleText) {
            _titleField->setText(_state->_titleText);
        }
    }
    // The numbers are button positions in the row; position 1 gets no busy flag here.
    _ai->setBusy(0, _state->_recognizingVocabulary);
    _ai->setBusy(2, _state->_translating);
    _ai->setBusy(3, _state->_deepAnalyzing);
    if (_chevron) {
        _chevron->setVisible(!_state->_showRightPanel);
    }
}

bool NotesColumnHeader::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _titleLabel && event->type() == QEvent::MouseButtonDblClick) {
        startTitleEdit();
        // The double click is consumed, so the label itself does not handle it.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void NotesColumnHeader::startTitleEdit()
{
    if (!_state || !_titleField) {
        return;
    }
    _state->update([this] { _state->_editingTitle = true; });
    // Filled from the state and not from the label, whose text may be the fallback for a missing
    // title.
    _titleField->setText(_state->_titleText);
    _titleField->setFocus();
}

void NotesColumnHeader::onTitleEdited()
{
    // Once editing has ended, a second editingFinished, such as the focus loss after Enter, stops
    // here and does not submit again.
    if (!_state || !_state->_editingTitle) {
        return;
    }
    // The submit call receives only the state, so the final text has to be stored there first.
    _state->_titleText = _titleField->text();
    submitNotesTitleEdit(_state);
}

void NotesColumnHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(QRect(0, height() - 1, width(), 1), QColor::fromRgba(style::kHeaderDivider));
}

} // namespace kestrine
