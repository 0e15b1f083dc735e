#pragma once

#include <QColor>
#include <QSet>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

namespace kestrine {

class MarkdownView;
class ProviderContainer;

// The look of community markdown: size in logical pixels, line height as a multiple of the size,
// and the text colour.
struct CommunityTextStyle {
    int pixelSize = 15;
    qreal lineHeight = 1.7;
    QRgb color = 0;
};

// One run of markdown drawn by the one renderer, as tall as its text at its width (it never
// scrolls by itself). Pictures come from the service's origin or the web through the shared image
// loader; until one arrives, or when it cannot be loaded, it takes no space.
class CommunityMarkdownBlock final : public QWidget {
    Q_OBJECT
public:
    CommunityMarkdownBlock(
        const QString& markdown, CommunityTextStyle style, ProviderContainer* container, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(CommunityMarkdownBlock)

    MarkdownView* view() const { return _view; }
    const QString& markdown() const;

private:
    void rebuild();
    void fitHeight();
    QCoro::Task<> loadImage(QString url);

    ProviderContainer* _container = nullptr;
    CommunityTextStyle _style;
    MarkdownView* _view = nullptr;
    QSet<QString> _requested;
};

} // namespace kestrine
