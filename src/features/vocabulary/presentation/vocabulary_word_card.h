#pragma once

#include "core/design_system/widgets/app_card.h"
#include "features/vocabulary/domain/vocabulary_item.h"

class QLabel;

namespace kestrine {

class ElidedLabel;
class VocabularyActionRow;
class VocabularyStatusBadge;

// One word of the grid: the word with its status badge, phonetic and part of speech, meanings,
// category and frequency badges, the note and the actions. Kept and filled again as pages change.
class VocabularyWordCard final : public AppCard {
    Q_OBJECT
public:
    explicit VocabularyWordCard(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(VocabularyWordCard)

    void setItem(const VocabularyItem& item);
    const VocabularyItem& item() const { return _item; }

    QLabel* wordLabel() const { return _word; }
    VocabularyStatusBadge* statusBadge() const { return _status; }
    VocabularyActionRow* actions() const { return _actions; }
    ElidedLabel* noteLabel() const { return _noteText; }
    QWidget* noteBox() const { return _noteBox; }

private:
    VocabularyItem _item;
    QLabel* _word = nullptr;
    VocabularyStatusBadge* _status = nullptr;
    QLabel* _phonetic = nullptr;
    QLabel* _meaning = nullptr;
    QLabel* _definition = nullptr;
    QWidget* _tags = nullptr;
    QLabel* _category = nullptr;
    QLabel* _frequency = nullptr;
    QWidget* _noteBox = nullptr;
    ElidedLabel* _noteText = nullptr;
    VocabularyActionRow* _actions = nullptr;
};

} // namespace kestrine
