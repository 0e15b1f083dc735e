#pragma once

#include "core/design_system/widgets/app_card.h"

namespace kestrine {

// A card that answers a click, or Space or Enter while it has the focus, with tapped(), as long
// as it is tappable (from the start).
class TappableCard : public AppCard {
    Q_OBJECT
public:
    explicit TappableCard(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(TappableCard)

    bool isTappable() const { return _tappable; }
    void setTappable(bool tappable);

Q_SIGNALS:
    void tapped();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool _tappable = true;
};

} // namespace kestrine
