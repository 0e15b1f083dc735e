#include "font_configuration.h"

#include <QFile>

#include <fontconfig/fontconfig.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

using kestrine::runner::FontConfiguration;

// The font files of the current configuration, and how many of them are web-font copies.
struct FontFiles {
    int all = 0;
    int webFonts = 0;
};

FontFiles currentFontFiles()
{
    std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(FcPatternCreate(), &FcPatternDestroy);
    std::unique_ptr<FcObjectSet, decltype(&FcObjectSetDestroy)> objects(
        FcObjectSetBuild(FC_FILE, nullptr), &FcObjectSetDestroy);
    std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> fonts(
        FcFontList(nullptr, pattern.get(), objects.get()), &FcFontSetDestroy);
    FontFiles files;
    for (int i = 0; fonts && i < fonts->nfont; ++i) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) == FcResultMatch) {
            ++files.all;
            const QByteArray path(reinterpret_cast<const char*>(file));
            files.webFonts += path.endsWith(".woff") || path.endsWith(".woff2");
        }
    }
    return files;
}

// Debian's icon font package installs WOFF and WOFF2 copies beside its TrueType file; once the
// program's configuration is loaded, fonts are drawn from the installed files alone.
TEST(FontConfiguration, LeavesOutWebFontCopiesAndKeepsTheInstalledFonts)
{
    if (!QFile::exists(
            QStringLiteral("/usr/share/fonts/woff/material-design-icons-iconfont/MaterialIcons-Regular.woff2"))) {
        GTEST_SKIP() << "the icon font package's web-font copies are not installed";
    }
    FontConfiguration::loadInBackground();
    FontConfiguration::waitUntilLoaded();
    const FontFiles files = currentFontFiles();
    EXPECT_EQ(files.webFonts, 0);
    EXPECT_GT(files.all, 0);
    // Waiting again, once loaded, returns at once.
    FontConfiguration::waitUntilLoaded();
}

} // namespace
