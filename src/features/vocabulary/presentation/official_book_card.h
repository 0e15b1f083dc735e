#pragma once

#include "core/design_system/widgets/tappable_card.h"
#include "features/study/domain/quiz_models.h"

class QLabel;

namespace kestrine {

// One official word book in the list: a book icon, its name, its word and unit counts with its
// description below, and a chevron. A tap asks to open it.
class OfficialBookCard final : public TappableCard {
    Q_OBJECT
public:
    explicit OfficialBookCard(OfficialBook book, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(OfficialBookCard)

    // "3500 词 · 12 单元", then a line break and the description when there is one; missing
    // counts read 0.
    static QString subtitleOf(const OfficialBook& book);

    const OfficialBook& book() const { return _book; }
    QString subtitle() const;

private:
    OfficialBook _book;
    QLabel* _subtitle = nullptr;
};

} // namespace kestrine
