#pragma once

#include <QColor>
#include <QString>

namespace kestrine {

// Every colour of the interface, by role. Screens take colours from here (or from the palette the
// theme builds from them), never as literals of their own.
struct AppColors final {
    AppColors() = delete;

    // The brand green; the light and dark schemes below grow out of it.
    static constexpr QRgb kBrand = 0xFF40B883;

    static constexpr QRgb kPageBackground = 0xFFF9F7F0;
    static constexpr QRgb kCardBackground = 0xFFFFFFFF;
    static constexpr QRgb kCardBorder = 0xFFEAEAEA;
    static constexpr QRgb kInputFill = 0xFFFFFFFF;
    static constexpr QRgb kIcon = 0xFF888888;

    // The icon sidebar of wide windows.
    static constexpr QRgb kSidebarBackground = 0xFFF8F5EE;
    static constexpr QRgb kSidebarBorder = 0xFFE8E4DA;
    // The pale brand green behind the selected sidebar tile.
    static constexpr QRgb kSidebarSelectedGround = 0x1F40B883;
    // The brand green at alpha 30 of 255: the selection ground of the tab bars.
    static constexpr QRgb kNavigationIndicator = 0x1E40B883;

    // What covers the pages beneath a modal dialog or sheet.
    static constexpr QRgb kBarrier = 0x8A000000;
    // Text and icons on that dark ground where it lies over a picture (a label over a cover).
    static constexpr QRgb kOnBarrier = 0xFFFFFFFF;

    static QColor color(QRgb rgba) { return QColor::fromRgba(rgba); }
    // `rgb` with its alpha replaced by `opacity` (0 to 1).
    static QColor withOpacity(QRgb rgb, double opacity)
    {
        QColor result = color(rgb);
        result.setAlphaF(float(opacity));
        return result;
    }
    // A colour as a style-sheet value: "#rrggbb", or "#aarrggbb" when it is not opaque (a
    // style sheet's rgba() would read an alpha of 1 as a whole).
    static QString css(const QColor& value)
    {
        return value.name(value.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb);
    }
    static QString css(QRgb rgba) { return css(color(rgba)); }
};

// The roles of one colour scheme. The values come from the brand seed through Material's tonal-spot
// scheme (light and dark), with the light surface fixed to white.
struct ColorScheme final {
    QRgb primary;
    QRgb onPrimary;
    QRgb primaryContainer;
    QRgb onPrimaryContainer;
    QRgb secondary;
    QRgb onSecondary;
    QRgb secondaryContainer;
    QRgb onSecondaryContainer;
    QRgb tertiary;
    QRgb tertiaryContainer;
    QRgb error;
    QRgb onError;
    QRgb errorContainer;
    QRgb onErrorContainer;
    QRgb surface;
    QRgb onSurface;
    QRgb onSurfaceVariant;
    QRgb outline;
    QRgb outlineVariant;
    QRgb surfaceContainerLowest;
    QRgb surfaceContainerLow;
    QRgb surfaceContainer;
    QRgb surfaceContainerHigh;
    QRgb surfaceContainerHighest;
    QRgb inverseSurface;
    QRgb onInverseSurface;
    QRgb inversePrimary;
    QRgb shadow;
    QRgb scrim;

    static const ColorScheme& light();
    static const ColorScheme& dark();
};

inline const ColorScheme& ColorScheme::light()
{
    static const ColorScheme scheme {
        .primary = 0xFF246A4B,
        .onPrimary = 0xFFFFFFFF,
        .primaryContainer = 0xFFABF2CA,
        .onPrimaryContainer = 0xFF005234,
        .secondary = 0xFF4D6356,
        .onSecondary = 0xFFFFFFFF,
        .secondaryContainer = 0xFFD0E8D7,
        .onSecondaryContainer = 0xFF364B3F,
        .tertiary = 0xFF3C6472,
        .tertiaryContainer = 0xFFC0E9FA,
        .error = 0xFFBA1A1A,
        .onError = 0xFFFFFFFF,
        .errorContainer = 0xFFFFDAD6,
        .onErrorContainer = 0xFF93000A,
        .surface = 0xFFFFFFFF,
        .onSurface = 0xFF171D19,
        .onSurfaceVariant = 0xFF404943,
        .outline = 0xFF707972,
        .outlineVariant = 0xFFC0C9C1,
        .surfaceContainerLowest = 0xFFFFFFFF,
        .surfaceContainerLow = 0xFFF0F5EF,
        .surfaceContainer = 0xFFEAEFE9,
        .surfaceContainerHigh = 0xFFE4EAE3,
        .surfaceContainerHighest = 0xFFDEE4DE,
        .inverseSurface = 0xFF2C322E,
        .onInverseSurface = 0xFFEDF2EC,
        .inversePrimary = 0xFF90D5AF,
        .shadow = 0xFF000000,
        .scrim = 0xFF000000,
    };
    return scheme;
}

inline const ColorScheme& ColorScheme::dark()
{
    static const ColorScheme scheme {
        .primary = 0xFF90D5AF,
        .onPrimary = 0xFF003823,
        .primaryContainer = 0xFF005234,
        .onPrimaryContainer = 0xFFABF2CA,
        .secondary = 0xFFB4CCBC,
        .onSecondary = 0xFF203529,
        .secondaryContainer = 0xFF364B3F,
        .onSecondaryContainer = 0xFFD0E8D7,
        .tertiary = 0xFFA4CDDD,
        .tertiaryContainer = 0xFF234C5A,
        .error = 0xFFFFB4AB,
        .onError = 0xFF690005,
        .errorContainer = 0xFF93000A,
        .onErrorContainer = 0xFFFFDAD6,
        .surface = 0xFF0F1511,
        .onSurface = 0xFFDEE4DE,
        .onSurfaceVariant = 0xFFC0C9C1,
        .outline = 0xFF8A938C,
        .outlineVariant = 0xFF404943,
        .surfaceContainerLowest = 0xFF0A0F0C,
        .surfaceContainerLow = 0xFF171D19,
        .surfaceContainer = 0xFF1B211D,
        .surfaceContainerHigh = 0xFF262B27,
        .surfaceContainerHighest = 0xFF303632,
        .inverseSurface = 0xFFDEE4DE,
        .onInverseSurface = 0xFF2C322E,
        .inversePrimary = 0xFF246A4B,
        .shadow = 0xFF000000,
        .scrim = 0xFF000000,
    };
    return scheme;
}

} // namespace kestrine
