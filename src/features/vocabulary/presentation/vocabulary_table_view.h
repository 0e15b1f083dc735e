#pragma once

#include "features/vocabulary/domain/vocabulary_item.h"
#include "features/vocabulary/presentation/vocabulary_action_row.h"
#include "features/vocabulary/presentation/vocabulary_table_row.h"

#include <QWidget>

#include <vector>

class QFrame;
class QLabel;
class QVBoxLayout;

namespace kestrine {

class AppCard;

// The words of a page as one table in a card, under the header "单词", "释义", "归类", "频次",
// "操作". Rows are kept and filled again.
class VocabularyTableView final : public QWidget {
    Q_OBJECT
public:
    explicit VocabularyTableView(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(VocabularyTableView)

    void setItems(const VocabularyList& items);
    // Sizes the columns for the width available to the view (the table has 32 less).
    void setAvailableWidth(int width);
    const VocabularyTableColumns& columns() const { return _columns; }
    std::vector<VocabularyTableRow*> rows() const;
    QStringList headerTexts() const;

Q_SIGNALS:
    void statusTapped(const VocabularyItem& item);
    void actionPressed(VocabularyAction action, const VocabularyItem& item);

private:
    void applyColumns();

    AppCard* _card = nullptr;
    QVBoxLayout* _rowsLayout = nullptr;
    std::vector<QLabel*> _header;
    std::vector<VocabularyTableRow*> _rows;
    std::vector<QFrame*> _dividers;
    size_t _used = 0;
    VocabularyTableColumns _columns;
};

} // namespace kestrine
