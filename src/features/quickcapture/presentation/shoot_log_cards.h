#pragma once

#include "features/quickcapture/domain/shoot_models.h"

#include <QByteArray>
#include <QFrame>
#include <QImage>

#include <optional>

namespace kestrine {

// The pale amber card of the photo log listing where photos were taken: one line per photo with
// a place, its time and the place (cut with an ellipsis).
class ShootLocationCard final : public QFrame {
    Q_OBJECT
public:
    explicit ShootLocationCard(const ShootNoteMeta& meta, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(ShootLocationCard)
};

// One photo of the log: the picture 220 pixels high cropped to cover the card's width (a grey
// placeholder when its bytes are missing), its caption and a grey line with time and place.
class ShootShotCard final : public QFrame {
    Q_OBJECT
public:
    ShootShotCard(const ShootPoint& point, std::optional<QByteArray> bytes, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(ShootShotCard)

    bool showsPhoto() const { return _showsPhoto; }

private:
    bool _showsPhoto = false;
};

// A picture scaled to cover its box, cropped, never distorted.
class ShootCoverImage final : public QWidget {
    Q_OBJECT
public:
    ShootCoverImage(QImage image, int height, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(ShootCoverImage)

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage _image;
};

} // namespace kestrine
