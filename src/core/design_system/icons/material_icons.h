#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>

#include <optional>

namespace kestrine {

// The three styles of the Material icon font that the interface uses.
enum class IconStyle { Filled, Outlined, Rounded };

// One glyph of a Material icon font: a code point in one style.
struct MaterialIcon {
    char16_t codePoint = 0;
    IconStyle style = IconStyle::Filled;

    bool operator==(const MaterialIcon&) const = default;
};

// Code points of the Material icons in use; the same code point names the same icon in every style.
namespace icons {
inline constexpr char16_t kDescription = 0xe873;
inline constexpr char16_t kSpellcheck = 0xe8ce;
inline constexpr char16_t kForum = 0xe0bf;
inline constexpr char16_t kDashboard = 0xe871;
inline constexpr char16_t kPerson = 0xe7fd;
inline constexpr char16_t kErrorOutline = 0xe001;
inline constexpr char16_t kArrowBack = 0xe5c4;
inline constexpr char16_t kWifiOff = 0xe648;
inline constexpr char16_t kRefresh = 0xe5d5;
} // namespace icons

// Icons drawn from the Material icon fonts: "Material Icons" (filled) from the system, the outlined
// and rounded fonts from the application's resources.
class MaterialIcons final {
public:
    MaterialIcons() = delete;

    // Registers the icon fonts with Qt once; true when all three styles are available.
    static bool ensureFontsLoaded();
    static QString family(IconStyle style);
    static QFont font(IconStyle style, int pixelSize);

    // An icon in `color`; when `selected` is given, the icon's On state shows that glyph in
    // `selectedColor` (checkable buttons switch between the two).
    static QIcon icon(MaterialIcon glyph, QColor color, std::optional<MaterialIcon> selected = std::nullopt,
        QColor selectedColor = QColor());
};

} // namespace kestrine
