#pragma once

#include <QWidget>

class QSvgRenderer;

namespace kestrine {

// The horizontal product logo, drawn from its vector asset at the given height.
class BrandLogo final : public QWidget {
    Q_OBJECT
public:
    explicit BrandLogo(int height, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(BrandLogo)

    bool isLoaded() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSvgRenderer* _renderer;
};

} // namespace kestrine
