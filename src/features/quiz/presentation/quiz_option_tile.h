#pragma once

#include "core/design_system/widgets/tappable_card.h"

#include <optional>

class QLabel;

namespace kestrine {

// One answer option of a question: a card with the option's capital letter in a circle and its
// text. Once the verdict is in, the right option takes the right colour and a wrong choice the
// wrong colour. It reports a tap (tapped()) only while it is tappable.
class QuizOptionTile final : public TappableCard {
    Q_OBJECT
public:
    QuizOptionTile(int index, const QString& text, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(QuizOptionTile)

    // "A" for 0, "B" for 1, and so on: the character 65 plus the index.
    static QString letter(int index);
    // The ground of a tile, none for the card's own colour.
    static std::optional<QColor> groundFor(int index, bool selected, bool revealed, std::optional<qint64> correctIndex);

    int index() const { return _index; }
    QString text() const;
    // The ground shown now, none for the card's own colour.
    const std::optional<QColor>& ground() const { return _ground; }

    void setState(bool selected, bool revealed, std::optional<qint64> correctIndex, bool tappable);

private:
    int _index;
    QLabel* _text = nullptr;
    std::optional<QColor> _ground;
};

} // namespace kestrine
