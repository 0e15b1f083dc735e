#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

namespace kestrine {

// An indeterminate circular progress indicator: a turning arc of one colour.
class BusySpinner final : public QWidget {
    Q_OBJECT
public:
    BusySpinner(int diameter, qreal stroke, QColor color, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(BusySpinner)

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    qreal _stroke;
    QColor _color;
    QVariantAnimation* _turn;
};

} // namespace kestrine
