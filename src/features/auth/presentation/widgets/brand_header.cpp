/*
 * Builds the centred column of logo, badge, title and subtitle. The title is one rich-text label,
 * with its two colours written into the markup by titleMarkup(), which is static so that the same
 * title can be had without creating a header. Both text labels wrap, so the header grows taller as
 * its width shrinks.
 */
#include "features/auth/presentation/widgets/brand_header.h"

#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_typography.h"
#include "features/auth/presentation/auth_style.h"
#include "features/auth/presentation/widgets/brand_logo.h"
#include "features/auth/presentation/widgets/eyebrow_badge.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kestrine {

namespace {
// These texts go into the markup unescaped, so a < or & in a title part would be read as HTML.
const QString kTitleLead = QStringLiteral("记录所学，遇见");
const QString kTitleAccent = QStringLiteral("更好的自己");
const QString kSubtitle = QStringLiteral("从一篇外刊、一段原著、一个生词开始");
} // namespace

QString BrandHeader::titleMarkup()
{
    // One arg call fills all four markers at once, so a percent sign and digit inside a title part
    // would not be taken for a marker.
    return QStringLiteral("<span style=\"color:%1\">%2</span><span style=\"color:%3\">%4</span>")
        .arg(AppColors::css(auth_style::kTitle), kTitleLead, AppColors::css(auth_style::kBrand), kTitleAccent);
}

BrandHeader::BrandHeader(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("brandHeader"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(new BrandLogo(44, this), 0, Qt::AlignHCenter);
    layout->addWidget(new EyebrowBadge(this), 0, Qt::AlignHCenter);

    auto* title = new QLabel(titleMarkup(), this);
    title->setObjectName(QStringLiteral("brandTitle"));
    // States the format outright, so the label does not have to guess from the text whether it is
    // markup.
    title->setTextFormat(Qt::RichText);
    QFont titleFont = AppTypography::font(AppTypography::Role::HeadlineSmall);
    titleFont.setWeight(QFont::Bold);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    layout->addWidget(title);

    auto* subtitle = new QLabel(kSubtitle, this);
    subtitle->setObjectName(QStringLiteral("brandSubtitle"));
    subtitle->setFont(AppTypography::font(AppTypography::Role::BodyMedium));
    subtitle->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(auth_style::kMuted)));
    subtitle->setAlignment(Qt::AlignCenter);
    subtitle->setWordWrap(true);
    layout->addWidget(subtitle);
}

} // namespace kestrine
