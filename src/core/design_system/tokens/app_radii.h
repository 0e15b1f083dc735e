#pragma once

namespace kestrine {

// Corner radii in logical pixels.
struct AppRadii final {
    AppRadii() = delete;

    static constexpr int kCard = 10;
    static constexpr int kInput = 10;
    static constexpr int kDialog = 28;
    static constexpr int kBottomSheet = 28;
    static constexpr int kSnackBar = 4;
    static constexpr int kTooltip = 4;
    static constexpr int kBrandIcon = 8;
    static constexpr int kSidebarTile = 12;
    // An icon button's tint under the pointer (round on the 40-pixel buttons).
    static constexpr int kIconButton = 20;
    // The pill behind the selected icon of the bottom bar.
    static constexpr int kNavigationIndicator = 16;
};

// Fixed sizes of the frame, in logical pixels.
struct AppDimensions final {
    AppDimensions() = delete;

    static constexpr int kSidebarWidth = 64;
    static constexpr int kSidebarTile = 48;
    static constexpr int kBrandIcon = 36;
    static constexpr int kBottomBarHeight = 80;
    static constexpr int kNavigationIndicatorWidth = 64;
    static constexpr int kNavigationIndicatorHeight = 32;
    static constexpr int kIcon = 24;

    static constexpr int kDialogMinWidth = 280;
    static constexpr int kDialogMaxWidth = 560;
    static constexpr int kBottomSheetMaxWidth = 640;
    static constexpr int kSnackBarMaxWidth = 560;
};

} // namespace kestrine
