/*
 * Shows vocabulary items as cards in a grid that adapts to the width it is given, reusing card
 * widgets from a pool that only grows. New items refill the cards and a new width resizes them;
 * both paths rearrange the grid only when the number of cards in use or of columns changes. Taps
 * on a card leave as signals carrying that card's current item.
 */
#include "features/vocabulary/presentation/vocabulary_grid_view.h"

#include "features/vocabulary/presentation/vocabulary_status_badge.h"
#include "features/vocabulary/presentation/vocabulary_word_card.h"

#include <QGridLayout>

#include <algorithm>

namespace kestrine {

namespace {

constexpr int kGridPadding = 16;
constexpr int kGridGap = 12;

} // namespace

VocabularyGridView::VocabularyGridView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("vocabularyGrid"));
    _grid = new QGridLayout(this);
    _grid->setContentsMargins(kGridPadding, kGridPadding, kGridPadding, kGridPadding);
    _grid->setSpacing(kGridGap);
    _grid->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // arrange() divides by the column count, and setItems() may run before any width is known, so
    // the count starts at 1.
    _columns = 1;
}

int VocabularyGridView::columnsFor(int width)
{
    return width > 900 ? 3 : width > 600 ? 2 : 1;
}

void VocabularyGridView::setItems(const VocabularyList& items)
{
    const size_t count = size_t(items.size());
    while (_cards.size() < count) {
        auto* card = new VocabularyWordCard(this);
        card->hide();
        if (_cardWidth > 0) {
            card->setFixedWidth(_cardWidth);
        }
        // The item is read when the tap comes, so a refilled card reports its present word, not
        // the one it was created for.
        connect(card->statusBadge(), &VocabularyStatusBadge::clicked, this,
            [this, card] { emit statusTapped(card->item()); });
        connect(card->actions(), &VocabularyActionRow::actionPressed, this,
            [this, card](VocabularyAction action) { emit actionPressed(action, card->item()); });
        _cards.push_back(card);
    }
    for (size_t i = 0; i < count; ++i) {
        _cards[i]->setItem(items[qsizetype(i)]);
    }
    const bool countChanged = _used != count;
    _used = count;
    if (countChanged) {
        arrange();
    }
}

int VocabularyGridView::cardWidthFor(int width)
{
    const int columns = columnsFor(width);
    // At 1000 wide there are 3 columns: (1000 - 32 - 24) / 3 = 314 after integer division. Very
    // narrow widths would turn negative, hence the floor of 0.
    return std::max(0, (width - 2 * kGridPadding - (columns - 1) * kGridGap) / columns);
}

void VocabularyGridView::setAvailableWidth(int width)
{
    const int columns = columnsFor(width);
    const int cardWidth = cardWidthFor(width);
    if (cardWidth != _cardWidth) {
        _cardWidth = cardWidth;
        for (VocabularyWordCard* card : _cards) {
            card->setFixedWidth(_cardWidth);
        }
    }
    if (columns != _columns) {
        _columns = columns;
        arrange();
    }
}

void VocabularyGridView::arrange()
{
    while (_grid->count() > 0) {
        // Deletes only the layout item; the card stays a child of this view and is placed again
        // below.
        delete _grid->takeAt(0);
    }
    for (size_t i = 0; i < _cards.size(); ++i) {
        VocabularyWordCard* card = _cards[i];
        if (i < _used) {
            // Index 4 in 3 columns goes to row 1, column 1.
            _grid->addWidget(card, int(i) / _columns, int(i) % _columns, Qt::AlignTop);
            card->show();
        } else {
            card->hide();
        }
    }
}

std::vector<VocabularyWordCard*> VocabularyGridView::cards() const
{
    return std::vector<VocabularyWordCard*>(_cards.begin(), _cards.begin() + qsizetype(_used));
}

} // namespace kestrine
