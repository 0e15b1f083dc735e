#pragma once

#include <QWidget>

namespace kestrine {

// Logo, badge, the two-part title and the short subtitle above the sign-in and registration cards
// on narrow windows.
class BrandHeader final : public QWidget {
    Q_OBJECT
public:
    explicit BrandHeader(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(BrandHeader)

    // "记录所学，遇见" followed by "更好的自己" in the brand colour, as rich text.
    static QString titleMarkup();
};

} // namespace kestrine
