#pragma once

#include "features/vocabulary/domain/vocabulary_item.h"
#include "features/vocabulary/presentation/vocabulary_action_row.h"

#include <QWidget>

#include <vector>

class QGridLayout;

namespace kestrine {

class VocabularyWordCard;

// The words of a page as cards: 3 a row above 900 logical pixels of width, 2 above 600, else 1,
// 16 around them and 12 between them. Cards are kept and filled again.
class VocabularyGridView final : public QWidget {
    Q_OBJECT
public:
    explicit VocabularyGridView(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(VocabularyGridView)

    static int columnsFor(int width);
    // (width - 32 - (columns - 1) * 12) / columns
    static int cardWidthFor(int width);

    void setItems(const VocabularyList& items);
    // Lays the cards out for the width available to the view.
    void setAvailableWidth(int width);
    int columns() const { return _columns; }
    int cardWidth() const { return _cardWidth; }
    // The cards in use, in order.
    std::vector<VocabularyWordCard*> cards() const;

Q_SIGNALS:
    void statusTapped(const VocabularyItem& item);
    void actionPressed(VocabularyAction action, const VocabularyItem& item);

private:
    void arrange();

    QGridLayout* _grid = nullptr;
    std::vector<VocabularyWordCard*> _cards;
    size_t _used = 0;
    int _columns = 0;
    int _cardWidth = 0;
};

} // namespace kestrine
