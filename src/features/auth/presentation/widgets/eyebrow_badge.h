#pragma once

#include <QWidget>

namespace kestrine {

// The small pill above the sign-in title: a sparkle and the product's promise in the brand colour.
class EyebrowBadge final : public QWidget {
    Q_OBJECT
public:
    explicit EyebrowBadge(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(EyebrowBadge)
};

} // namespace kestrine
