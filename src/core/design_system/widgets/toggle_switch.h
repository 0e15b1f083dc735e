#pragma once

#include <QAbstractButton>
#include <QColor>

namespace kestrine {

// A two-state switch in the Material look: a rounded track with a round thumb that sits at the
// end while the switch is on. Checkable; toggled() tells the new state.
class ToggleSwitch final : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(ToggleSwitch)

    // The track's colour while on (the application's primary colour unless set).
    void setActiveColor(QColor color);
    // The track's colour while off.
    void setInactiveColor(QColor color);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    QColor _active;
    QColor _inactive;
};

} // namespace kestrine
