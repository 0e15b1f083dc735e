#include "program_icon.h"

#include <QIcon>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>

namespace kestrine::runner {

namespace {

const QString kProgramIconPath = QStringLiteral(":/runner/kestrine_icon_512x512.png");
constexpr QSize kProgramIconSize(512, 512);

// The one large image, decoded the first time a size of it is drawn (the desktop asks when it shows
// a window; an offscreen run never does) and kept for the process: decoding it is one of the
// larger costs of a start.
const QImage& programIconImage()
{
    static const QImage image(kProgramIconPath);
    return image;
}

// Qt's own engine for image files decodes each file as it is added; this one waits until a
// pixmap is asked for, and scales the one image to whatever size the desktop asks for.
class ProgramIconEngine final : public QIconEngine {
public:
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override
    {
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(rect, programIconImage());
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode, QIcon::State, qreal scale) override
    {
        const QImage& image = programIconImage();
        if (image.isNull() || size.isEmpty()) {
            return {};
        }
        QPixmap pixmap = QPixmap::fromImage(image.scaled(size * scale, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        pixmap.setDevicePixelRatio(scale);
        return pixmap;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        return kProgramIconSize.scaled(size, Qt::KeepAspectRatio).boundedTo(size);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return { kProgramIconSize }; }
    bool isNull() override { return false; }
    QIconEngine* clone() const override { return new ProgramIconEngine(); }
    QString key() const override { return QStringLiteral("kestrine.programIcon"); }
};

} // namespace

QIcon programIcon()
{
    return QIcon(new ProgramIconEngine());
}

} // namespace kestrine::runner
