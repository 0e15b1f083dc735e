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

// Code points of the Material icons in use, by their Material names; the same code point names the
// same icon in every style. The one table of icons: screens take their glyphs from here.
namespace icons {
inline constexpr char16_t kAdd = 0xe145;
inline constexpr char16_t kArrowBack = 0xe5c4;
inline constexpr char16_t kArrowDropDown = 0xe5c5;
inline constexpr char16_t kArrowForward = 0xe5c8;
inline constexpr char16_t kArticle = 0xef42;
inline constexpr char16_t kAutoAwesome = 0xe65f;
inline constexpr char16_t kBadge = 0xea67;
inline constexpr char16_t kBook = 0xe865;
inline constexpr char16_t kBookmarkAdd = 0xe598;
inline constexpr char16_t kChatBubbleOutline = 0xe0cb;
inline constexpr char16_t kCheck = 0xe5ca;
inline constexpr char16_t kChevronLeft = 0xe5cb;
inline constexpr char16_t kChevronRight = 0xe5cc;
inline constexpr char16_t kComment = 0xe0b9;
inline constexpr char16_t kDashboard = 0xe871;
inline constexpr char16_t kDelete = 0xe872;
inline constexpr char16_t kDescription = 0xe873;
inline constexpr char16_t kEdit = 0xe3c9;
inline constexpr char16_t kEmail = 0xe0be;
inline constexpr char16_t kErrorOutline = 0xe001;
inline constexpr char16_t kForum = 0xe0bf;
inline constexpr char16_t kInbox = 0xe156;
inline constexpr char16_t kLightbulb = 0xe0f0;
inline constexpr char16_t kLock = 0xe897;
inline constexpr char16_t kLogin = 0xea77;
inline constexpr char16_t kPeople = 0xe7fb;
inline constexpr char16_t kPerson = 0xe7fd;
inline constexpr char16_t kPhotoCamera = 0xe3b0;
inline constexpr char16_t kPublic = 0xe80b;
inline constexpr char16_t kRefresh = 0xe5d5;
inline constexpr char16_t kSearch = 0xe8b6;
inline constexpr char16_t kSettings = 0xe8b8;
inline constexpr char16_t kShield = 0xe9e0;
inline constexpr char16_t kSmartToy = 0xf06c;
inline constexpr char16_t kSpellcheck = 0xe8ce;
inline constexpr char16_t kStarBorder = 0xe83a;
inline constexpr char16_t kSync = 0xe627;
inline constexpr char16_t kSystemUpdate = 0xe62a;
inline constexpr char16_t kTranslate = 0xe8e2;
inline constexpr char16_t kVisibility = 0xe8f4;
inline constexpr char16_t kVisibilityOff = 0xe8f5;
inline constexpr char16_t kWifiOff = 0xe648;
inline constexpr char16_t kWorkspacePremium = 0xe7af;
inline constexpr char16_t kAttachFile = 0xe226;
inline constexpr char16_t kClose = 0xe5cd;
inline constexpr char16_t kFormatQuote = 0xe244;
inline constexpr char16_t kImage = 0xe3f4;
inline constexpr char16_t kInsertDriveFile = 0xe24d;
inline constexpr char16_t kTableChart = 0xe265;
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
