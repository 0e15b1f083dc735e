#pragma once

#include <QWidget>

class QLabel;

namespace kestrine {

// The brand side of the wide registration layout: a soft glow, the logo, badge, title, subtitle
// and three overlapping feature cards.
class BrandPanel final : public QWidget {
    Q_OBJECT
public:
    explicit BrandPanel(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(BrandPanel)

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* _title = nullptr;
};

} // namespace kestrine
