#pragma once

#include "features/vocabulary/domain/vocabulary_item.h"

#include <QWidget>

class QLabel;

namespace kestrine {

class ElidedLabel;
class VocabularyActionRow;
class VocabularyStatusBadge;

// The table's column widths for the width W it has: word 0.18 W, category 0.10 W, frequency
// 0.08 W, actions 0.12 W, and the meaning what is left after those and 120 (at least 60).
struct VocabularyTableColumns {
    int word = 0;
    int meaning = 0;
    int category = 0;
    int frequency = 0;
    int actions = 0;

    static VocabularyTableColumns forWidth(int width);
    bool operator==(const VocabularyTableColumns&) const = default;
};

// Space the cells of a table row leave between and around them: 120 in all.
inline constexpr int kVocabularyTableMargin = 12;
inline constexpr int kVocabularyTableGap = 24;

// One word of the table: word (with phonetic and compact status), meanings, category, frequency
// and the actions.
class VocabularyTableRow final : public QWidget {
    Q_OBJECT
public:
    explicit VocabularyTableRow(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(VocabularyTableRow)

    void setItem(const VocabularyItem& item);
    void setColumns(const VocabularyTableColumns& columns);
    const VocabularyItem& item() const { return _item; }

    VocabularyStatusBadge* statusBadge() const { return _status; }
    VocabularyActionRow* actions() const { return _actions; }

private:
    VocabularyItem _item;
    bool _filled = false;
    QWidget* _wordCell = nullptr;
    ElidedLabel* _word = nullptr;
    QLabel* _phonetic = nullptr;
    VocabularyStatusBadge* _status = nullptr;
    QWidget* _meaningCell = nullptr;
    ElidedLabel* _meaning = nullptr;
    ElidedLabel* _definition = nullptr;
    QWidget* _categoryCell = nullptr;
    QLabel* _category = nullptr;
    QWidget* _frequencyCell = nullptr;
    QLabel* _frequency = nullptr;
    VocabularyActionRow* _actions = nullptr;
};

} // namespace kestrine
