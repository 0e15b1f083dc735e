/*
 * Draws the cover of a loading page with one of two indicators: a spinner at progress 0, a ring
 * from 1 to 100. setProgress stores the percentage and swaps the indicators; the ring keeps no
 * value of its own and reads the cover's each time it paints.
 */
#include "features/books/presentation/material_web_loading_cover.h"

#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_typography.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/styled_label.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace kestrine {

namespace {

const QString kWebCoverText = QStringLiteral("正在打开素材…");
constexpr qreal kWebCoverStroke = 4;

// A ring filled clockwise from the top to the cover's progress.
class WebCoverRing final : public QWidget {
public:
    // The cover passes itself both as the source of the progress and as the Qt parent. The parent
    // deletes the ring, so the plain pointer does not outlive the cover.
    WebCoverRing(const MaterialWebLoadingCover* cover, QWidget* parent)
        : QWidget(parent)
        , _cover(cover)
    {
        setFixedSize(MaterialWebLoadingCover::kIndicatorSize, MaterialWebLoadingCover::kIndicatorSize);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(QColor::fromRgba(AppColors::kBrand), kWebCoverStroke);
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        const qreal inset = kWebCoverStroke / 2;
        // The pen is centred on the arc, so half the stroke would be cut off at the edge: 2 pixels
        // off each side of 36 leave a box of 32.
        const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
        // Angles are in sixteenths of a degree, counted anticlockwise from three o'clock, so a
        // negative span runs clockwise. At 25 percent it is -1440, a quarter turn.
        painter.drawArc(box, 90 * 16, -int(360 * 16 * qBound(0, _cover->progress(), 100) / 100));
    }

private:
    const MaterialWebLoadingCover* _cover;
};

} // namespace

MaterialWebLoadingCover::MaterialWebLoadingCover(QWidget* parent)
    : QWidget(parent)
    , _spinner(new BusySpinner(kIndicatorSize, kWebCoverStroke, QColor::fromRgba(AppColors::kBrand), this))
    , _ring(new WebCoverRing(this, this))
{
    setObjectName(QStringLiteral("materialWebLoadingCover"));
    // Clicks, wheel turns and keys stop here.
    setAttribute(Qt::WA_NoMousePropagation);
    setFocusPolicy(Qt::StrongFocus);
    auto* column = new QVBoxLayout(this);
    column->addStretch(1);
    column->addWidget(_spinner, 0, Qt::AlignHCenter);
    // A hidden widget takes no room in the layout, so the ring appears where the spinner was.
    column->addWidget(_ring, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    QLabel* text
        = styledLabel(kWebCoverText, AppTypography::Role::BodyMedium, ColorScheme::light().onSurfaceVariant, this);
    column->addWidget(text, 0, Qt::AlignHCenter);
    column->addStretch(1);
    _ring->hide();
}

void MaterialWebLoadingCover::setProgress(int percent)
{
    _percent = qBound(0, percent, 100);
    _spinner->setVisible(_percent == 0);
    _ring->setVisible(_percent != 0);
    // From 40 to 41 percent no visibility changes, so the repaint must be asked for.
    _ring->update();
}

void MaterialWebLoadingCover::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), QColor::fromRgba(AppColors::kPageBackground));
}

} // namespace kestrine
