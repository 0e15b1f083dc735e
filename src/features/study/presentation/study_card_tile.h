#pragma once

#include "core/design_system/widgets/tappable_card.h"
#include "features/study/domain/study_models.h"

class QCheckBox;
class QLabel;

namespace kestrine {

class ElidedLabel;

// One card on the cards page: a tick box in the candidate area (an icon otherwise), the quote and
// the learner's meaning, two lines each. A tap opens the card.
class StudyCardTile final : public TappableCard {
    Q_OBJECT
public:
    explicit StudyCardTile(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(StudyCardTile)

    void setCard(const CardInfo& card, bool candidates, bool ticked);
    const CardInfo& card() const { return _card; }

    QCheckBox* tickBox() const { return _tick; }
    ElidedLabel* quoteLabel() const { return _quote; }
    ElidedLabel* answerLabel() const { return _answer; }

Q_SIGNALS:
    void tickChanged(const QString& cardId, bool ticked);
    void opened(const QString& cardId);

private:
    void onTick(bool ticked);
    void onTapped();

    CardInfo _card;
    QCheckBox* _tick = nullptr;
    QLabel* _icon = nullptr;
    ElidedLabel* _quote = nullptr;
    ElidedLabel* _answer = nullptr;
};

} // namespace kestrine
