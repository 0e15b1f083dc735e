/*
 * Shows markdown at its full height and fills in pictures as they arrive. rebuild() hands the view
 * its text style and a picture resolver, which answers from the loader's cache or starts
 * loadImage(). When a picture has loaded, rebuild() runs again and the resolver finds it in the
 * cache. Each change of the document's size goes to fitHeight(), which fixes the view's height.
 */
#include "features/community/presentation/detail/community_markdown_block.h"

#include "core/config/config_providers.h"
#include "core/config/service_image_url.h"
#include "core/design_system/tokens/app_typography.h"
#include "core/platform/platform_providers.h"
#include "core/providers/provider_container.h"
#include "shared/images/image_providers.h"
#include "shared/images/network_image_loader.h"
#include "shared/markdown/markdown_view.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kestrine {

namespace {

// Pictures are drawn at most this wide, in logical pixels.
constexpr qreal kCommunityImageMaxWidth = 640;

} // namespace

CommunityMarkdownBlock::CommunityMarkdownBlock(
    const QString& markdown, CommunityTextStyle style, ProviderContainer* container, QWidget* parent)
    : QWidget(parent)
    , _container(container)
    , _style(style)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Without a container the view gets no link launcher, and the resolver in rebuild() answers
    // each picture with an empty message.
    _view = new MarkdownView(container ? container->read(urlLauncherProvider) : nullptr, this);
    _view->setObjectName(QStringLiteral("communityMarkdown"));
    _view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _view->viewport()->setAutoFillBackground(false);
    _view->setStyleSheet(QStringLiteral("QTextBrowser { background: transparent; }"));
    _view->document()->setDocumentMargin(0);
    column->addWidget(_view);
    // Connected before the options and the text are set, so the first layout already reaches
    // fitHeight().
    connect(_view->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
        &CommunityMarkdownBlock::fitHeight);
    rebuild();
    _view->setMarkdown(markdown);
}

const QString& CommunityMarkdownBlock::markdown() const
{
    return _view->markdown();
}

void CommunityMarkdownBlock::rebuild()
{
    MarkdownOptions options;
    QFont font = AppTypography::defaultFont();
    // For size 15 and line height 1.7 the wanted line is 25.5 pixels; if the font's own spacing is
    // 20, the factor passed on is 1.275.
    font.setPixelSize(_style.pixelSize);
    options.style.font = font;
    options.style.textColor = QColor::fromRgba(_style.color);
    // The height is a multiple of the size; the renderer's of the font's own line spacing.
    options.style.lineHeight = _style.lineHeight * _style.pixelSize / QFontMetricsF(font).lineSpacing();
    // The view keeps the resolver and may call it later, so it holds a weak pointer and answers
    // with an empty message once the block is gone.
    QPointer<CommunityMarkdownBlock> self = this;
    options.images = [self](const MarkdownImageRequest& request) -> MarkdownImage {
        if (!self || !self->_container) {
            return MarkdownImage::message(QString());
        }
        const QString url = resolveServiceImageUrl(self->_container->read(appConfigProvider), request.source);
        std::shared_ptr<NetworkImageLoader> loader = self->_container->read(networkImageLoaderProvider);
        if (std::optional<QImage> image = loader->cached(url); image && !image->isNull()) {
            QSizeF size = image->deviceIndependentSize();
            // Wider pictures shrink in proportion, narrower ones keep their size: 1280 by 720
            // becomes 640 by 360.
            if (size.width() > kCommunityImageMaxWidth) {
                size = size * (kCommunityImageMaxWidth / size.width());
            }
            return MarkdownImage::picture(*image, size);
        }
        // The URL is noted before the load starts, because the coroutine runs at once and may
        // rebuild before it returns. It is not removed afterwards, so a picture that failed isn't
        // requested again by each rebuild.
        if (!self->_requested.contains(url)) {
            self->_requested.insert(url);
            self->loadImage(url);
        }
        return MarkdownImage::message(QString());
    };
    _view->setOptions(std::move(options));
}

// The URL is taken by value, since the coroutine can outlive the caller's string.
QCoro::Task<> CommunityMarkdownBlock::loadImage(QString url)
{
    QPointer<CommunityMarkdownBlock> self = this;
    std::shared_ptr<NetworkImageLoader> loader = _container->read(networkImageLoaderProvider);
    QCoro::Task<QImage> loading = loader->load(url);
    const QImage image = co_await std::move(loading);
    // The block may have been deleted during the wait, so the pointer is tested before any member
    // is used. A null image causes no rebuild.
    if (self && !image.isNull()) {
        self->rebuild();
    }
}

void CommunityMarkdownBlock::fitHeight()
{
    // Rounded up, so a height of 100.2 gives 101 and the last line isn't clipped.
    const int height = int(std::ceil(_view->document()->size().height()));
    _view->setFixedHeight(std::max(0, height));
}

} // namespace kestrine
