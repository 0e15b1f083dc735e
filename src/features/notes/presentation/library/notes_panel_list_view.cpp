/*
 * Builds the widgets of a panel list and switches between its four faces. The constructor puts
 * spinner, failure text, empty state and scroll area into one stacked layout; the show methods and
 * setItems record the state and raise the matching face. setItems and items() both work on the
 * card column, whose last entry is a stretch that must stay there. The two free functions at the
 * top serve dialogs and empty states outside this class as well.
 */
#include "features/notes/presentation/library/notes_panel_list_view.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_radii.h"
#include "features/notes/presentation/library/notes_right_panel_style.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/overlay_host.h"

#include <QLabel>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrine {

namespace {

const QString kPanelListFailed = QStringLiteral("加载失败");
constexpr int kPanelListTrailingSpace = 40;

QString panelListGrey(int pixelSize)
{
    return QStringLiteral("color: %1; font-size: %2px; background: transparent;")
        .arg(AppColors::css(rightpanel::kMutedText))
        .arg(pixelSize);
}

// Equal stretches above and below keep the child in the vertical middle; adding it to the layout
// also makes the box its parent.
QWidget* panelListCentred(QWidget* child, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->addStretch();
    layout->addWidget(child, 0, Qt::AlignHCenter);
    layout->addStretch();
    return box;
}

} // namespace

int notesDialogWidth(const OverlayHost& host, int wanted)
{
    const int room = std::min(AppDimensions::kDialogMaxWidth, host.width() - 80);
    // The minimum is applied last and so wins over the room: where the host leaves less than the
    // minimum, the result is still the minimum.
    return std::max(AppDimensions::kDialogMinWidth, std::min(wanted, room));
}

QWidget* notesPanelEmptyState(char16_t glyph, QColor color, const QString& text, QLabel** message, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setSpacing(12);
    layout->addStretch();
    auto* icon = new QLabel(QString(QChar(glyph)), box);
    icon->setFont(MaterialIcons::font(IconStyle::Filled, 40));
    QColor faded = color;
    faded.setAlpha(80);
    icon->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(AppColors::css(faded)));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    auto* label = new QLabel(text, box);
    // By default a QLabel guesses the format, and a text that looks like markup would be rendered
    // as such.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setStyleSheet(panelListGrey(13));
    layout->addWidget(label);
    layout->addStretch();
    // `message` may be null, for a caller that never changes the text.
    if (message) {
        *message = label;
    }
    return box;
}

NotesPanelListView::NotesPanelListView(char16_t emptyGlyph, QColor emptyColor, QWidget* parent)
    : QWidget(parent)
{
    _stack = new QStackedLayout(this);
    _loading = panelListCentred(new BusySpinner(20, 2, AppColors::color(rightpanel::kMutedText)), this);
    auto* failedLabel = new QLabel(kPanelListFailed);
    failedLabel->setStyleSheet(panelListGrey(13));
    _failed = panelListCentred(failedLabel, this);
    _empty = notesPanelEmptyState(emptyGlyph, emptyColor, QString(), &_emptyMessage, this);

    _scroll = new QScrollArea(this);
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto* content = new QWidget(_scroll);
    // The name lets the style rule match this widget alone; a rule without a selector would pass
    // on to the cards inside.
    content->setObjectName(QStringLiteral("panelListContent"));
    content->setStyleSheet(QStringLiteral("#panelListContent { background: transparent; }"));
    _column = new QVBoxLayout(content);
    _column->setContentsMargins(12, 8, 12, kPanelListTrailingSpace);
    _column->setSpacing(8);
    // Keeps a short list at the top. setItems relies on this stretch being the last entry.
    _column->addStretch();
    _scroll->setWidget(content);

    _stack->addWidget(_loading);
    _stack->addWidget(_failed);
    _stack->addWidget(_empty);
    _stack->addWidget(_scroll);
    _stack->setCurrentWidget(_loading);
}

void NotesPanelListView::showLoading()
{
    _state = State::Loading;
    _stack->setCurrentWidget(_loading);
}

void NotesPanelListView::showFailed()
{
    _state = State::Failed;
    _stack->setCurrentWidget(_failed);
}

void NotesPanelListView::showEmpty(const QString& message)
{
    _state = State::Empty;
    _emptyMessage->setText(message);
    _stack->setCurrentWidget(_empty);
}

void NotesPanelListView::setItems(const std::vector<QWidget*>& cards)
{
    // Every card sits before the closing stretch.
    while (_column->count() > 1) {
        // takeAt only removes the layout entry, which the caller then owns. The card itself
        // remains a child widget, so it is hidden at once and deleted later, in case its own
        // signal led to this refill.
        QLayoutItem* item = _column->takeAt(0);
        if (QWidget* old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    // Inserting from index 0 pushes the stretch along: three cards take 0, 1 and 2, and it ends at
    // 3.
    int index = 0;
    for (QWidget* card : cards) {
        _column->insertWidget(index++, card);
    }
    _state = State::Items;
    _stack->setCurrentWidget(_scroll);
}

QString NotesPanelListView::emptyMessage() const
{
    return _emptyMessage->text();
}

std::vector<QWidget*> NotesPanelListView::items() const
{
    std::vector<QWidget*> cards;
    for (int i = 0; i < _column->count(); ++i) {
        // The stretch has no widget and is skipped here.
        if (QWidget* card = _column->itemAt(i)->widget()) {
            cards.push_back(card);
        }
    }
    return cards;
}

} // namespace kestrine
