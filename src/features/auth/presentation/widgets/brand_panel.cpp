/*
 * Builds a decorative column and paints the glow behind it. The constructor stacks the logo,
 * badge, title, subtitle and fan of cards in a vertical layout, and the child widgets then draw
 * themselves over what paintEvent fills in. The fan is one custom-painted widget that reads its
 * texts from a shared static list. Resizing feeds back into the title alone: its font is
 * recomputed from the width left between the layout margins.
 */
#include "features/auth/presentation/widgets/brand_panel.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_typography.h"
#include "features/auth/presentation/auth_style.h"
#include "features/auth/presentation/widgets/brand_header.h"
#include "features/auth/presentation/widgets/brand_logo.h"
#include "features/auth/presentation/widgets/eyebrow_badge.h"

#include <QLabel>
#include <QPainter>
#include <QRadialGradient>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrine {

namespace {

const QString kPanelSubtitle = QStringLiteral("从一篇外刊、一段原著、一个生词开始，把语言学习变成可持续的成长记录。");

struct Feature {
    char16_t icon;
    QString title;
    QString caption;
};

// Built on first use and then shared by each repaint. The order is the left-to-right order of the
// cards, and FanCards pairs each entry by index with an angle and a lift.
const std::vector<Feature>& features()
{
    static const std::vector<Feature> list {
        { icons::kPublic, QStringLiteral("外刊阅读"), QStringLiteral("精选外刊，边读边记") },
        { icons::kTranslate, QStringLiteral("生词整理"), QStringLiteral("AI 分组 · 分级记忆") },
        { icons::kChatBubbleOutline, QStringLiteral("笔记讨论"), QStringLiteral("批注交流 · 社区分享") },
    };
    return list;
}

// Three feature cards fanned out, each a little turned and overlapping the previous one.
class FanCards final : public QWidget {
public:
    explicit FanCards(QWidget* parent)
        : QWidget(parent)
    {
        // The cards are only a picture, so mouse events go on to the widget beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // The class gives no size hint, so with the fixed vertical policy this minimum is what
        // sets the row's height.
        setMinimumHeight(170);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        constexpr double kWidth = 180;
        constexpr double kHeight = 118;
        constexpr double kStep = 150;
        // The fan keeps its shape and shrinks to the panel instead of running off its edge.
        constexpr double kFanWidth = 8 + kStep * 2 + kWidth + 16;
        // The fan is 8 + 300 + 180 + 16 = 504 wide. A width of 252 draws it at half size, while
        // anything above 504 keeps scale 1, so the cards never grow.
        const double scale = std::min(1.0, double(width()) / kFanWidth);
        painter.scale(scale, scale);
        const double angles[] = { -6, 0, 6 };
        // The y axis points down, so the outer cards sit 18 lower than the middle one, which gives
        // the arch.
        const double lifts[] = { 18, 0, 18 };
        // The index also reads angles and lifts, which hold three values each. A fourth feature
        // needs a fourth entry in both arrays.
        for (size_t i = 0; i < features().size(); ++i) {
            const Feature& feature = features()[i];
            // Each card starts from the scaled base transform. Without the save and restore pair,
            // the shifts and turns would add up from card to card.
            painter.save();
            // Moves the origin to the card's centre so that the rotation turns it in place. The
            // middle card lands at x = 90 + 8 + 150 = 248 and y = 59 + 20 = 79. Steps of 150
            // between cards 180 wide leave an overlap of about 30.
            painter.translate(kWidth / 2 + 8 + kStep * double(i), kHeight / 2 + 20 + lifts[i]);
            painter.rotate(angles[i]);
            const QRectF card(-kWidth / 2, -kHeight / 2, kWidth, kHeight);
            painter.setPen(Qt::NoPen);
            painter.setBrush(AppColors::color(auth_style::kFeatureCardShadow));
            // The shadow is the same shape 6 lower, and must come before the card so that only its
            // lower edge shows.
            painter.drawRoundedRect(
                card.translated(0, 6), auth_style::kFeatureCardRadius, auth_style::kFeatureCardRadius);
            painter.setPen(QPen(AppColors::color(auth_style::kFeatureCardBorder), 1));
            painter.setBrush(AppColors::color(AppColors::kCardBackground));
            painter.drawRoundedRect(card, auth_style::kFeatureCardRadius, auth_style::kFeatureCardRadius);
            const QRectF iconBox(card.left() + 16, card.top() + 16, 36, 36);
            painter.setPen(Qt::NoPen);
            painter.setBrush(AppColors::withOpacity(auth_style::kBrand, 0.12));
            painter.drawRoundedRect(iconBox, 10, 10);
            painter.setPen(AppColors::color(auth_style::kBrand));
            painter.setFont(MaterialIcons::font(IconStyle::Filled, 20));
            painter.drawText(iconBox, Qt::AlignCenter, QString(QChar(feature.icon)));
            QFont title = AppTypography::font(AppTypography::Role::TitleSmall);
            title.setWeight(QFont::Bold);
            painter.setFont(title);
            painter.setPen(AppColors::color(auth_style::kTitle));
            painter.drawText(QRectF(card.left() + 16, card.top() + 60, kWidth - 32, 22),
                Qt::AlignLeft | Qt::AlignVCenter, feature.title);
            painter.setFont(AppTypography::font(AppTypography::Role::BodySmall));
            painter.setPen(AppColors::color(auth_style::kMuted));
            painter.drawText(QRectF(card.left() + 16, card.top() + 84, kWidth - 32, 20),
                Qt::AlignLeft | Qt::AlignVCenter, feature.caption);
            painter.restore();
        }
    }
};

} // namespace

BrandPanel::BrandPanel(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("brandPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(72, 56, 48, 56);
    layout->setSpacing(18);
    // This stretch and the equal one at the end keep the content vertically centred.
    layout->addStretch(1);
    layout->addWidget(new BrandLogo(48, this), 0, Qt::AlignLeft);
    layout->addWidget(new EyebrowBadge(this), 0, Qt::AlignLeft);

    auto* title = new QLabel(BrandHeader::titleMarkup(), this);
    // Kept because resizeEvent has to change this label's font later.
    _title = title;
    title->setObjectName(QStringLiteral("brandTitle"));
    title->setTextFormat(Qt::RichText);
    QFont titleFont = AppTypography::font(AppTypography::Role::HeadlineMedium);
    // Same as the upper limit in resizeEvent, so a wide panel keeps this size.
    titleFont.setPixelSize(40);
    titleFont.setWeight(QFont::Bold);
    title->setFont(titleFont);
    title->setWordWrap(true);
    layout->addWidget(title);

    auto* subtitle = new QLabel(kPanelSubtitle, this);
    subtitle->setObjectName(QStringLiteral("brandSubtitle"));
    subtitle->setFont(AppTypography::font(AppTypography::Role::BodyLarge));
    subtitle->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(auth_style::kMuted)));
    subtitle->setWordWrap(true);
    subtitle->setMaximumWidth(460);
    layout->addWidget(subtitle);
    layout->addSpacing(12);
    layout->addWidget(new FanCards(this));
    layout->addStretch(1);
}

void BrandPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The twelve-character title stays on one line down to narrow desktop windows.
    const QMargins margins = layout()->contentsMargins();
    const int available = width() - margins.left() - margins.right();
    QFont font = _title->font();
    // The size is 8% of the free width, so twelve full-width characters take about 96% of it. A
    // panel 520 wide leaves 520 - 72 - 48 = 400, giving 32 pixels and a line of about 384. Below
    // 350 free the size stays at 28 and the text may wrap; from 500 up it stays at 40.
    font.setPixelSize(std::clamp(available * 2 / 25, 28, 40));
    _title->setFont(font);
}

void BrandPanel::paintEvent(QPaintEvent*)
{
    // The glow: three soft radial washes of the brand colour behind everything.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), AppColors::color(auth_style::kPageBackground));
    struct Glow {
        QPointF centre;
        double radius;
        double opacity;
    };
    const double w = width();
    const double h = height();
    // Centres are fractions of the panel, but the radii depend on the width alone, so the washes
    // stay circular. At 800 by 600 the first is centred at (120, 72) with radius 440.
    const Glow glows[] = { { { w * 0.15, h * 0.12 }, w * 0.55, 0.16 }, { { w * 0.85, h * 0.55 }, w * 0.45, 0.10 },
        { { w * 0.35, h * 0.95 }, w * 0.5, 0.12 } };
    for (const Glow& glow : glows) {
        QRadialGradient gradient(glow.centre, glow.radius);
        gradient.setColorAt(0, AppColors::withOpacity(auth_style::kBrand, glow.opacity));
        // A gradient continues its last colour beyond its radius. Ending at zero opacity lets each
        // wash fill the whole rectangle without tinting what lies outside its circle.
        gradient.setColorAt(1, AppColors::withOpacity(auth_style::kBrand, 0));
        painter.fillRect(rect(), gradient);
    }
}

} // namespace kestrine
