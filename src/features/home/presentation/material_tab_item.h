#pragma once

#include <QAbstractButton>

class QVariantAnimation;

namespace kestrine {

// One item of the material centre's tab bar. The selected item is drawn raised, white with a light
// shadow, its label semi-bold in the brand green; the other lies flat with a grey label. A change
// of selection moves between the two looks over 200 ms.
class MaterialTabItem final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kChangeMs = 200;

    explicit MaterialTabItem(const QString& label, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(MaterialTabItem)

    bool isSelected() const { return _selected; }
    // Changes the look over kChangeMs, or at once when not `animated`.
    void setSelected(bool selected, bool animated = true);
    // How far the item looks selected: 0 flat, 1 raised.
    double selection() const { return _selection; }
    // The change of look; a test may run it to its end with setCurrentTime(kChangeMs).
    QVariantAnimation* change() const { return _change; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont labelFont() const;

    bool _selected = false;
    double _selection = 0;
    QVariantAnimation* _change = nullptr;
};

} // namespace kestrine
