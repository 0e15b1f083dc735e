/*
 * Makes icons by drawing font glyphs as text. MaterialIcons::icon stores an off and an on glyph
 * with their colours in a GlyphIconEngine, which picks one pair at each paint and asks
 * MaterialIcons::font for a font of the target's size. That request registers the bundled fonts on
 * first use, so callers need no set-up step, but a QGuiApplication must exist by then.
 */
#include "core/design_system/icons/material_icons.h"

#include <QFontDatabase>
#include <QIconEngine>
#include <QLoggingCategory>
#include <QPainter>
#include <QPixmap>
#include <QResource>

namespace kestrine {

namespace {

Q_LOGGING_CATEGORY(lcIcons, "kestrine.design.icons", QtWarningMsg)

const QString kFilledFamily = QStringLiteral("Material Icons");
const QString kOutlinedFamily = QStringLiteral("Material Icons Outlined");
const QString kRoundedFamily = QStringLiteral("Material Icons Round");

const QString kOutlinedResource = QStringLiteral(":/assets/fonts/material-icons-outlined.otf");
const QString kRoundedResource = QStringLiteral(":/assets/fonts/material-icons-round.otf");

// A path missing from the resources fails silently; data that Qt cannot read as a font is logged
// as well.
bool addFont(const QString& path)
{
    const QResource resource(path);
    if (!resource.isValid()) {
        return false;
    }
    // The library keeps its fonts uncompressed: the font is read where the library lies, neither
    // copied nor inflated, and only the glyphs drawn are ever read.
    const int id = resource.compressionAlgorithm() == QResource::NoCompression
        ? QFontDatabase::addApplicationFontFromData(
            QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()), qsizetype(resource.size())))
        : QFontDatabase::addApplicationFontFromData(resource.uncompressedData());
    if (id < 0) {
        qCWarning(lcIcons) << "cannot load icon font" << path;
        return false;
    }
    return true;
}

bool loadFonts()
{
    // The filled face is the system's (Debian's icon font package); the program's runner leaves out
    // the package's WOFF and WOFF2 copies of it, which FreeType would inflate at every start.
    bool ok = addFont(kOutlinedResource);
    // addFont stands before ok so that the rounded font is still registered when the outlined one
    // failed.
    ok = addFont(kRoundedResource) && ok;
    return ok && QFontDatabase::hasFamily(kFilledFamily) && QFontDatabase::hasFamily(kOutlinedFamily)
        && QFontDatabase::hasFamily(kRoundedFamily);
}

// Draws one glyph centred in the icon's square, in the colour of its state.
class GlyphIconEngine final : public QIconEngine {
public:
    GlyphIconEngine(MaterialIcon off, QColor offColor, MaterialIcon on, QColor onColor)
        : _off(off)
        , _offColor(offColor)
        , _on(on)
        , _onColor(onColor)
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const MaterialIcon glyph = state == QIcon::On ? _on : _off;
        QColor color = state == QIcon::On ? _onColor : _offColor;
        if (mode == QIcon::Disabled) {
            // Scales the colour's own alpha instead of replacing it: an opaque colour drops to
            // 0.38, a half-transparent one to 0.19.
            color.setAlphaF(color.alphaF() * 0.38f);
        }
        // The glyph takes the largest centred square: in a 40 by 24 rectangle the size is 24,
        // shifted 8 to the right and 0 down.
        const int size = qMin(rect.width(), rect.height());
        painter->save();
        painter->setRenderHint(QPainter::TextAntialiasing);
        painter->setPen(color);
        painter->setFont(MaterialIcons::font(glyph.style, size));
        painter->drawText(
            QRect(rect.x() + (rect.width() - size) / 2, rect.y() + (rect.height() - size) / 2, size, size),
            Qt::AlignCenter, QString(QChar(glyph.codePoint)));
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // The pixmap is allocated in device pixels but painted in logical ones: size 24 at scale 2
        // makes 48 pixels, and the ratio set below lets paint() still work with 24.
        QPixmap pixmap(size * scale);
        pixmap.setDevicePixelRatio(scale);
        // A new pixmap's content is undefined, so it is cleared before the glyph is drawn over it.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    QIconEngine* clone() const override { return new GlyphIconEngine(_off, _offColor, _on, _onColor); }
    QString key() const override { return QStringLiteral("kestrine.material"); }

private:
    MaterialIcon _off;
    QColor _offColor;
    MaterialIcon _on;
    QColor _onColor;
};

} // namespace

bool MaterialIcons::ensureFontsLoaded()
{
    // The static runs loadFonts once and keeps its answer, so a failure is not tried again during
    // the run.
    static const bool loaded = loadFonts();
    return loaded;
}

QString MaterialIcons::family(IconStyle style)
{
    switch (style) {
    case IconStyle::Filled:
        return kFilledFamily;
    case IconStyle::Outlined:
        return kOutlinedFamily;
    case IconStyle::Rounded:
        return kRoundedFamily;
    }
    return kFilledFamily;
}

QFont MaterialIcons::font(IconStyle style, int pixelSize)
{
    ensureFontsLoaded();
    QFont font(family(style));
    // QFont refuses a pixel size of zero or less, which an empty paint rectangle would ask for.
    font.setPixelSize(qMax(1, pixelSize));
    // Without merging, a code point the icon font lacks is not borrowed from some other font.
    font.setStyleStrategy(QFont::NoFontMerging);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QIcon MaterialIcons::icon(MaterialIcon glyph, QColor color, std::optional<MaterialIcon> selected, QColor selectedColor)
{
    // QIcon takes ownership of the engine. With no selected glyph the On state repeats the normal
    // one, and an invalid selectedColor falls back to color, each independently.
    return QIcon(
        new GlyphIconEngine(glyph, color, selected.value_or(glyph), selectedColor.isValid() ? selectedColor : color));
}

} // namespace kestrine
