#pragma once

#include <QComboBox>

namespace kestrine {

// A drop-down that looks like the filled text fields beside it (white ground, rounded, no frame),
// with its arrow drawn from the icon font, since the style sheet that fills it hides the style's own.
class DropDownBox final : public QComboBox {
    Q_OBJECT
public:
    explicit DropDownBox(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(DropDownBox)

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace kestrine
