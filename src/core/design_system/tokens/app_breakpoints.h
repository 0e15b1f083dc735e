#pragma once

#include <QSizeF>

namespace kestrine {

// Width classes of a window, in logical pixels.
class AppBreakpoints final {
public:
    AppBreakpoints() = delete;

    static constexpr double kTabletMinWidth = 600;
    static constexpr double kDesktopMinWidth = 1200;
    static constexpr double kReaderColumnsMinWidth = 900;

    static bool isPhone(const QSizeF& size) { return size.width() < kTabletMinWidth; }
    static bool isTablet(const QSizeF& size)
    {
        return size.width() >= kTabletMinWidth && size.width() < kDesktopMinWidth;
    }
    static bool isDesktop(const QSizeF& size) { return size.width() >= kDesktopMinWidth; }
    // Two reader columns: wide enough and wider than tall.
    static bool readerColumns(const QSizeF& size)
    {
        return size.width() >= kReaderColumnsMinWidth && size.width() > size.height();
    }
};

} // namespace kestrine
