/*
 * Shows one collection item as a clickable row with a body below it that mirrors the page's state.
 * A click doesn't change the widget; it calls toggleItem() on the state. refresh() reads the open
 * item and its cached content from there, works out what should show and replaces the body only if
 * that differs. The constructor connects no signal, so a change of state becomes visible when
 * refresh() is called.
 */
#include "features/community/presentation/detail/note_collection_item.h"

#include "core/design_system/tokens/app_colors.h"
#include "features/community/presentation/detail/community_markdown_view.h"
#include "features/community/presentation/detail/note_detail_state.h"
#include "features/community/presentation/detail/note_detail_widgets.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/elided_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace kestrine {

namespace {

const QString kCollectionItemEmpty = QStringLiteral("（无正文内容）");

} // namespace

NoteCollectionItem::NoteCollectionItem(
    NoteDetailState* state, NotePackageItem item, CommunityTextStyle style, int indent, bool opens, QWidget* parent)
    : QWidget(parent)
    , _state(state)
    , _item(std::move(item))
    , _style(style)
    , _indent(indent)
    , _opens(opens)
{
    setObjectName(QStringLiteral("noteCollectionItem"));
    const ColorScheme& scheme = ColorScheme::light();
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(4);
    _row = new QWidget(this);
    _row->setCursor(Qt::PointingHandCursor);
    _row->installEventFilter(this);
    auto* row = new QHBoxLayout(_row);
    row->setContentsMargins(4, 6, 4, 6);
    row->setSpacing(6);
    _arrow = note_detail_widgets::icon(note_detail_widgets::kIconArrowRight, 18, scheme.onSurfaceVariant, _row);
    row->addWidget(_arrow);
    auto* name = new ElidedLabel(1, _row);
    name->setObjectName(QStringLiteral("collectionItemName"));
    name->setFont(AppTypography::font(AppTypography::Role::BodyMedium));
    name->setColor(AppColors::color(scheme.onSurface));
    name->setText(_item.docName);
    row->addWidget(name, 1);
    _column->addWidget(_row);
    // Run once here, so an item created while it is already the open one shows its body at once.
    refresh();
}

QString NoteCollectionItem::contentState() const
{
    return _shownState;
}

void NoteCollectionItem::refresh()
{
    // An item that can't open stays closed even when its id is the expanded one.
    const bool open = _opens && _state->expandedItemId() == _item.libraryDocId;
    _arrow->setText(QString(QChar(open ? note_detail_widgets::kIconArrowDown : note_detail_widgets::kIconArrowRight)));
    QString wanted = QStringLiteral("none");
    std::optional<NoteDetailState::ItemContent> entry;
    if (open) {
        entry = _state->itemContent(_item.libraryDocId);
        // No cache entry yet counts as loading. So "content" implies that the entry exists, which
        // the code below relies on when it reads entry->content.
        wanted = !entry || entry->loading ? QStringLiteral("loading") : QStringLiteral("content");
    }
    // Nothing is rebuilt when the same thing already shows, so cards opened inside the text stay
    // open. For content the text counts too: a new text under the same state replaces the body.
    if (wanted == _shownState && (wanted != QStringLiteral("content") || entry->content == _shownText)) {
        return;
    }
    // Deleting the widget also takes it out of the column, so the new body lands directly below
    // the row.
    delete _body;
    _body = nullptr;
    _shownState = wanted;
    _shownText.clear();
    if (wanted == QStringLiteral("loading")) {
        _body = new BusySpinner(20, 2, AppColors::color(ColorScheme::light().primary), this);
        _body->setFixedSize(24, 24);
        _column->addWidget(_body, 0, Qt::AlignHCenter);
    } else if (wanted == QStringLiteral("content")) {
        _shownText = entry->content;
        auto* box = new QWidget(this);
        box->setObjectName(QStringLiteral("collectionItemContent"));
        box->setAttribute(Qt::WA_StyledBackground);
        // Limited to the box by its object name, so the background and rounded corners don't pass
        // on to the markdown widgets inside.
        box->setStyleSheet(QStringLiteral("QWidget#collectionItemContent { background: %1; border-radius: 8px; }")
                               .arg(AppColors::color(ColorScheme::light().surfaceContainerLow).name()));
        auto* inner = new QVBoxLayout(box);
        inner->setContentsMargins(12, 10, 12, 10);
        // Loaded but without text: a short notice stands in for the markdown.
        if (_shownText.isEmpty()) {
            inner->addWidget(note_detail_widgets::label(
                kCollectionItemEmpty, AppTypography::Role::BodySmall, ColorScheme::light().outline, box));
        } else {
            inner->addWidget(new CommunityMarkdownView(_shownText, _style, _state->container(), box));
        }
        // The indent lies outside the coloured box, so the box itself moves right. Adding the box
        // to this layout makes the wrapper its parent, and deleting _body later removes both.
        auto* indented = new QWidget(this);
        auto* indentRow = new QHBoxLayout(indented);
        indentRow->setContentsMargins(_indent, 0, 0, 4);
        indentRow->addWidget(box);
        _body = indented;
        _column->addWidget(_body);
    }
}

bool NoteCollectionItem::eventFilter(QObject* watched, QEvent* event)
{
    // The row is a plain widget, so clicks are caught here; a release outside it is ignored.
    if (watched == _row && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && _row->rect().contains(mouse->position().toPoint())) {
            // The click is consumed even when the item doesn't open, so it goes no further.
            if (_opens) {
                _state->toggleItem(_item.libraryDocId);
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace kestrine
