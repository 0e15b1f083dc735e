/*
 * Slides a table of contents over the page and back. open() and close() only set `_open` and aim
 * the one animation at 1 or 0; each of its steps goes through place(), which keeps the fraction in
 * `_shown`, moves the panel and repaints the scrim. The widget is hidden only when a closing slide
 * has ended.
 */
#include "features/books/presentation/book_reader_drawer.h"

#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/widgets/fill_background.h"
#include "features/books/presentation/book_reader_style.h"
#include "features/books/presentation/book_reader_toc.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace kestrine {

namespace {

const QString kDrawerTitle = QStringLiteral("目录");

constexpr int kDrawerSlideMs = 220;

} // namespace

BookReaderDrawer::BookReaderDrawer(QWidget* page)
    : QWidget(page)
{
    setObjectName(QStringLiteral("bookReaderDrawer"));
    _panel = new QWidget(this);
    _panel->setObjectName(QStringLiteral("bookReaderDrawerPanel"));
    fillBackground(_panel, AppColors::color(ColorScheme::light().surface));
    auto* column = new QVBoxLayout(_panel);
    column->setContentsMargins(0, 0, 0, 0);
    _toc = new BookReaderToc(kDrawerTitle, _panel);
    column->addWidget(_toc);
    _slide = new QVariantAnimation(this);
    _slide->setDuration(kDrawerSlideMs);
    _slide->setEasingCurve(QEasingCurve::OutCubic);
    connect(_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { place(value.toDouble()); });
    connect(_slide, &QVariantAnimation::finished, this, [this] {
        // Both directions end here; after opening, the drawer has to stay visible.
        if (!_open) {
            hide();
        }
    });
    // The drawer is in no layout, so it learns of the page's new size through this filter.
    page->installEventFilter(this);
    hide();
}

void BookReaderDrawer::open()
{
    if (_open) {
        return;
    }
    _open = true;
    setGeometry(parentWidget()->rect());
    show();
    raise();
    _slide->stop();
    // Starting from the present fraction avoids a jump: reopened at 0.4 during a close, the panel
    // runs from 0.4 to 1.
    _slide->setStartValue(_shown);
    _slide->setEndValue(1.0);
    _slide->start();
}

void BookReaderDrawer::close()
{
    if (!_open) {
        return;
    }
    _open = false;
    _slide->stop();
    _slide->setStartValue(_shown);
    _slide->setEndValue(0.0);
    _slide->start();
}

void BookReaderDrawer::place(double shown)
{
    _shown = shown;
    // At least 56 pixels of scrim stay free to tap: a page 300 wide allows a panel of at most 244.
    // A page narrower than 56 gives 0, not a negative width.
    const int width = std::min(book_reader_style::kDrawerWidth, std::max(0, this->width() - 56));
    // At 0 the panel lies just past the right edge; at 1 it is fully in view against it.
    _panel->setGeometry(this->width() - int(width * shown), 0, width, height());
    update();
}

bool BookReaderDrawer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        place(_shown);
    }
    return QWidget::eventFilter(watched, event);
}

void BookReaderDrawer::paintEvent(QPaintEvent*)
{
    QColor scrim = QColor::fromRgba(book_reader_style::kScrim);
    // The scrim fades with the slide: halfway, it has half its full opacity.
    scrim.setAlphaF(scrim.alphaF() * _shown);
    QPainter(this).fillRect(rect(), scrim);
}

void BookReaderDrawer::mousePressEvent(QMouseEvent* event)
{
    if (!_panel->geometry().contains(event->position().toPoint())) {
        close();
    }
}

} // namespace kestrine
