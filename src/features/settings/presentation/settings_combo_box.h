#pragma once

#include <QComboBox>

namespace kestrine {

// A drop-down of the settings sections: outlined like the text fields, with an arrow drawn from
// the icon font (the style sheet that outlines it hides the style's own arrow).
class SettingsComboBox final : public QComboBox {
    Q_OBJECT
public:
    explicit SettingsComboBox(const QString& objectName, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(SettingsComboBox)

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace kestrine
