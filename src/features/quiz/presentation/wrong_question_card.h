#pragma once

#include "core/design_system/widgets/tappable_card.h"
#include "features/study/domain/quiz_models.h"

class QLabel;

namespace kestrine {

class ElidedLabel;

// One entry of the wrong-question book: an error-outline icon, the stem over at most two lines and
// the kind with how often it was answered wrongly. A tap asks to review it.
class WrongQuestionCard final : public TappableCard {
    Q_OBJECT
public:
    explicit WrongQuestionCard(const WrongQuestionItem& item, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(WrongQuestionCard)

    // "细节理解 · 错 2 次", the count 1 when the entry has none.
    static QString subtitleOf(const WrongQuestionItem& item);

    qint64 wrongId() const { return _wrongId; }
    QString title() const;
    QString subtitle() const;

private:
    qint64 _wrongId;
    ElidedLabel* _title = nullptr;
    QLabel* _subtitle = nullptr;
};

} // namespace kestrine
