/*
 * Shows a membership status in widgets that are built once, empty, and filled by setStatus. Each
 * call overwrites the texts, the visibility of the optional parts and the bar, so nothing of an
 * earlier status remains. The static planLabel and quotaText do the wording from their arguments
 * alone and can be used without a card.
 */
#include "features/member/presentation/member_status_card.h"

#include "core/design_system/tokens/app_colors.h"
#include "features/member/presentation/member_style.h"
#include "shared/widgets/linear_progress_bar.h"
#include "shared/widgets/styled_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kestrine {

namespace {

const QString kStatusMonthly = QStringLiteral("月度会员");
const QString kStatusYearly = QStringLiteral("年度会员");
const QString kStatusFree = QStringLiteral("免费版");
const QString kStatusExpires = QStringLiteral("有效期至 ");
const QString kStatusQuota = QStringLiteral("AI 额度：");
const QString kStatusUnlimited = QStringLiteral("无限");

constexpr char16_t kStatusPremiumIcon = 0xe7af;

// Wraps an existing label in a bordered chip with an icon. The label is reparented, so the chip
// owns it from then on, while the caller's pointer to it stays valid for later text changes.
QWidget* memberStatusChip(QLabel* text, QWidget* parent)
{
    const ColorScheme& scheme = ColorScheme::light();
    auto* chip = new QFrame(parent);
    chip->setObjectName(QStringLiteral("memberPlanChip"));
    chip->setFixedHeight(MemberStyle::kChipHeight);
    // The selector names the object because QLabel is itself a QFrame: a bare QFrame rule would
    // also draw the border around the icon and the text inside the chip.
    chip->setStyleSheet(QStringLiteral("QFrame#memberPlanChip { border: 1px solid %1; border-radius: %2px; }")
                            .arg(AppColors::color(scheme.outlineVariant).name())
                            .arg(MemberStyle::kChipRadius));
    auto* row = new QHBoxLayout(chip);
    row->setContentsMargins(8, 0, 12, 0);
    row->setSpacing(8);
    row->addWidget(iconLabel(kStatusPremiumIcon, 18, scheme.primary, chip));
    text->setParent(chip);
    row->addWidget(text);
    return chip;
}

} // namespace

MemberStatusCard::MemberStatusCard(QWidget* parent)
    : AppCard(parent)
{
    const ColorScheme& scheme = ColorScheme::light();
    setObjectName(QStringLiteral("memberStatusCard"));
    auto* column = new QVBoxLayout(this);
    const int padding = MemberStyle::kCardPadding;
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(0);

    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    // Created before the chip, which takes it over; _plan keeps pointing at it so that setStatus
    // can change the chip's text.
    _plan = styledLabel(QString(), AppTypography::Role::LabelLarge, scheme.onSurfaceVariant, this);
    row->addWidget(memberStatusChip(_plan, this));
    row->addStretch(1);
    _expiry = styledLabel(QString(), AppTypography::Role::BodySmall, scheme.onSurfaceVariant, this);
    _expiry->setObjectName(QStringLiteral("memberExpiry"));
    row->addWidget(_expiry);
    column->addLayout(row);
    column->addSpacing(12);

    _quota = styledLabel(QString(), AppTypography::Role::BodyMedium, scheme.onSurface, this);
    _quota->setObjectName(QStringLiteral("memberQuota"));
    column->addWidget(_quota);
    column->addSpacing(8);
    _bar = new LinearProgressBar(
        AppColors::color(scheme.primary), AppColors::color(scheme.surfaceContainerHighest), this);
    _bar->setObjectName(QStringLiteral("memberQuotaBar"));
    column->addWidget(_bar);
}

// Compares exactly, including case. Whatever is neither "MEMBER" nor "YEARLY", an empty string or
// "member" for example, is shown as the free plan.
QString MemberStatusCard::planLabel(const QString& planLevel)
{
    if (planLevel == QLatin1String("MEMBER")) {
        return kStatusMonthly;
    }
    if (planLevel == QLatin1String("YEARLY")) {
        return kStatusYearly;
    }
    return kStatusFree;
}

// The unlimited flag wins over the numbers, which are then ignored. Usage is printed as it comes,
// without capping: 120 used of 100 gives "AI 额度：120 / 100".
QString MemberStatusCard::quotaText(const MemberStatus& status)
{
    if (status.unlimitedAi) {
        return kStatusQuota + kStatusUnlimited;
    }
    return kStatusQuota + QString::number(status.monthlyUsage) + QStringLiteral(" / ")
        + QString::number(status.monthlyQuota);
}

void MemberStatusCard::setStatus(const MemberStatus& status)
{
    _plan->setText(planLabel(status.planLevel));
    // The expiry is shown exactly as received, without parsing. When it is empty the label is both
    // cleared and hidden, so the date of a previous status can't linger.
    _expiry->setText(status.memberExpires.isEmpty() ? QString() : kStatusExpires + status.memberExpires);
    _expiry->setVisible(!status.memberExpires.isEmpty());
    _quota->setText(quotaText(status));
    _bar->setVisible(!status.unlimitedAi);
    // Set even while the bar is hidden, so the bar never holds the fraction of an older status
    // when a later call shows it again.
    _bar->setValue(status.quotaFraction());
}

} // namespace kestrine
