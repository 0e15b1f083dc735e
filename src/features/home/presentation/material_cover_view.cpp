/*
 * Shows a cover picture, or a tinted placeholder with an icon and a label as long as there is
 * none. The picture lives in a child view that stays hidden until it has an image, and its
 * visibility is what paintEvent() goes by. setSource() tries the cache first, then the local file,
 * which is checked and decoded without blocking the caller, and goes to the network when there is
 * no usable local path. loadFinished tells that an attempt is over, not that it succeeded;
 * hasImage() tells that.
 */
#include "features/home/presentation/material_cover_view.h"

#include "core/async/run_on_worker.h"
#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_radii.h"
#include "core/design_system/tokens/app_typography.h"
#include "features/books/books_providers.h"
#include "features/home/presentation/home_style.h"
#include "shared/images/image_decoding.h"
#include "shared/images/network_image_loader.h"
#include "shared/images/network_image_view.h"

#include <QCache>
#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace kestrine {

namespace {

const QString kCoverBookLabel = QStringLiteral("书籍");
const QString kCoverArticleLabel = QStringLiteral("文章");

constexpr char16_t kCoverBookIcon = 0xea19; // menu_book
constexpr char16_t kCoverArticleIcon = 0xef42; // article
// Covers are kept at most this tall once decoded: a card never shows them larger.
constexpr int kCoverMaxHeight = 480;

// Decoded local covers of the run, by path, in KiB of pixels.
QCache<QString, QImage>& coverCache()
{
    // The limit is 32 * 1024 KiB, or 32 MiB. A 320 by 480 cover at 4 bytes a pixel costs 600 KiB,
    // so about 54 of them fit. QCache has no locking, and the worker's lambda stays away from it.
    static QCache<QString, QImage> cache(32 * 1024);
    return cache;
}

} // namespace

MaterialCoverView::MaterialCoverView(bool book, QWidget* parent)
    : QWidget(parent)
    , _book(book)
{
    setObjectName(QStringLiteral("materialCover"));
    _image = new NetworkImageView(NetworkImageView::Shape::Rectangle, this);
    _image->setTopCornerRadius(AppRadii::kCard - 1);
    _image->hide();
    connect(_image, &NetworkImageView::loadFinished, this, [this] {
        // A failed load leaves the view hidden, so the placeholder keeps showing.
        _image->setVisible(_image->hasImage());
        Q_EMIT loadFinished();
    });
}

bool MaterialCoverView::hasImage() const
{
    return _image->hasImage();
}

QString MaterialCoverView::placeholderLabel() const
{
    return _book ? kCoverBookLabel : kCoverArticleLabel;
}

void MaterialCoverView::setSource(const MaterialCoverSource& source, std::shared_ptr<NetworkImageLoader> loader,
    std::shared_ptr<MaterialLocalService> store)
{
    // Here and on a cache hit loadFinished is emitted before setSource() returns, so a listener
    // has to be connected beforehand.
    if (source.isEmpty()) {
        Q_EMIT loadFinished();
        return;
    }
    if (!source.localPath.isEmpty()) {
        // A hit skips the folder check, since a path is stored only after passing it. The cache
        // owns the pointer and a later insert may delete it, so it is used at once.
        if (const QImage* known = coverCache().object(source.localPath)) {
            _image->setImage(*known);
            _image->show();
            Q_EMIT loadFinished();
            return;
        }
        loadLocal(source, std::move(loader), std::move(store));
        return;
    }
    _image->setSource(source.networkUrl, std::move(loader));
}

// The parameters are taken by value so that they live in the coroutine's frame; references could
// dangle across the waits.
QCoro::Task<> MaterialCoverView::loadLocal(
    MaterialCoverSource source, std::shared_ptr<NetworkImageLoader> loader, std::shared_ptr<MaterialLocalService> store)
{
    QPointer<MaterialCoverView> self = this;
    auto checking = store->readableCover(source.localPath);
    const std::optional<QString> readable = co_await std::move(checking);
    // The card may have been deleted during the wait, and the same test is needed again after the
    // decoding.
    if (!self) {
        co_return;
    }
    // Only a refused path falls back to the network. A file that passes but cannot be decoded
    // leaves the placeholder.
    if (!readable) {
        if (source.networkUrl.isEmpty()) {
            Q_EMIT loadFinished();
        } else {
            _image->setSource(source.networkUrl, std::move(loader));
        }
        co_return;
    }
    const QString path = *readable;
    QCoro::Task<QImage> decoding = runOnWorker([path] { return decodeImageFile(path, kCoverMaxHeight); });
    const QImage image = co_await std::move(decoding);
    if (!self) {
        co_return;
    }
    if (!image.isNull()) {
        // The key is the path as given, which is what setSource() looks up, not the checked one.
        // The cost is at least 1, so an image under 1 KiB still counts. QCache owns the new copy
        // and may drop it straight away, hence the local image is used below.
        coverCache().insert(source.localPath, new QImage(image), int(std::max<qint64>(1, image.sizeInBytes() / 1024)));
        _image->setImage(image);
        _image->show();
    }
    Q_EMIT loadFinished();
}

void MaterialCoverView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The image view is in no layout, so it is fitted to the widget by hand.
    _image->setGeometry(rect());
}

void MaterialCoverView::paintEvent(QPaintEvent*)
{
    if (_image->isVisible()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    const qreal r = AppRadii::kCard - 1;
    QPainterPath clip;
    // Only the top corners are rounded, as the card's body continues below. Each arc sweeps -90
    // degrees, which is clockwise in Qt: from 180 to the top edge, then from 90 to the right edge.
    clip.moveTo(box.bottomLeft());
    clip.lineTo(box.left(), box.top() + r);
    clip.arcTo(QRectF(box.left(), box.top(), 2 * r, 2 * r), 180, -90);
    clip.lineTo(box.right() - r, box.top());
    clip.arcTo(QRectF(box.right() - 2 * r, box.top(), 2 * r, 2 * r), 90, -90);
    clip.lineTo(box.bottomRight());
    clip.closeSubpath();
    painter.fillPath(clip, AppColors::color(_book ? HomeStyle::kBookCoverTint : HomeStyle::kArticleCoverTint));
    const QColor ink = AppColors::color(AppColors::kIcon);
    painter.setPen(ink);
    painter.setFont(MaterialIcons::font(IconStyle::Filled, 40));
    // Icon, gap and label are 44 + 4 + 20 = 68 high, so starting 34 above the middle centres them.
    // At height 200 the icon spans 66 to 110 and the label 114 to 134.
    const QRectF iconBox(0, box.height() / 2 - 34, box.width(), 44);
    painter.drawText(iconBox, Qt::AlignCenter, QString(QChar(_book ? kCoverBookIcon : kCoverArticleIcon)));
    painter.setFont(AppTypography::font(AppTypography::Role::LabelMedium));
    painter.drawText(QRectF(0, iconBox.bottom() + 4, box.width(), 20), Qt::AlignCenter, placeholderLabel());
}

} // namespace kestrine
