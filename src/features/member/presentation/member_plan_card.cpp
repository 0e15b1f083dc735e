/*
 * Builds the card of one plan from the copy it keeps in _plan: a header row, the quota line, one
 * row per selling point and the button. All of this happens in the constructor, and afterwards
 * only the button's enabled state changes, so different plan data needs a new card. A click leaves
 * as purchaseRequested without arguments, and the receiver learns which plan is meant from plan().
 */
#include "features/member/presentation/member_plan_card.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/widgets/button_variant.h"
#include "core/text/text_util.h"
#include "features/member/presentation/member_style.h"
#include "shared/widgets/styled_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrine {

namespace {

const QString kPlanQuotaPrefix = QStringLiteral("每月 AI 额度 ");
const QString kPlanQuotaSuffix = QStringLiteral(" 次");
const QString kPlanDays = QStringLiteral("天");
const QString kPlanBuy = QStringLiteral("购买");

constexpr char16_t kPlanCheckIcon = 0xe86c;
constexpr char16_t kPlanCartIcon = 0xe8cc;

} // namespace

MemberPlanCard::MemberPlanCard(MemberPlan plan, QWidget* parent)
    : AppCard(parent)
    , _plan(std::move(plan))
{
    const ColorScheme& scheme = ColorScheme::light();
    setObjectName(QStringLiteral("memberPlanCard"));
    auto* column = new QVBoxLayout(this);
    const int padding = MemberStyle::kCardPadding;
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(8);
    // Has to follow the creation of the column: setupHeader appends through layout(), which is
    // null until a layout is installed on the card.
    setupHeader();

    auto* quota = styledLabel(kPlanQuotaPrefix + QString::number(_plan.quota) + kPlanQuotaSuffix,
        AppTypography::Role::BodyMedium, scheme.onSurfaceVariant, this);
    quota->setObjectName(QStringLiteral("memberPlanQuota"));
    column->addWidget(quota);
    // A plan without features adds no rows here, and the button then follows the quota line
    // directly.
    for (const QString& feature : _plan.features) {
        auto* row = new QHBoxLayout();
        row->setSpacing(6);
        row->addWidget(iconLabel(kPlanCheckIcon, MemberStyle::kFeatureIconSize, MemberStyle::kFeatureCheck, this));
        auto* text = styledLabel(feature, AppTypography::Role::BodyMedium, scheme.onSurface, this);
        text->setObjectName(QStringLiteral("memberPlanFeature"));
        text->setWordWrap(true);
        // The stretch gives the text all the width the icon leaves, so a long selling point wraps
        // beside the check and not beneath it.
        row->addWidget(text, 1);
        column->addLayout(row);
    }
    column->addSpacing(4);

    _buy = new QPushButton(kPlanBuy, this);
    _buy->setObjectName(QStringLiteral("memberBuyButton"));
    _buy->setIcon(MaterialIcons::icon({ kPlanCartIcon, IconStyle::Filled }, AppColors::color(scheme.onPrimary)));
    _buy->setCursor(Qt::PointingHandCursor);
    setButtonVariant(_buy, ButtonVariant::Filled);
    // Signal to signal, dropping the checked flag of clicked. A disabled button emits no click, so
    // setBusy(true) is enough to stop further requests from this card.
    connect(_buy, &QPushButton::clicked, this, &MemberPlanCard::purchaseRequested);
    column->addWidget(_buy);
}

// Puts name, price and duration on one line; with durationDays at 30 the last label reads "/30天".
// The name takes the spare width and wraps, which keeps price and duration together at the right
// edge.
void MemberPlanCard::setupHeader()
{
    const ColorScheme& scheme = ColorScheme::light();
    auto* row = new QHBoxLayout();
    row->setSpacing(4);
    auto* name = styledLabel(_plan.name, AppTypography::Role::TitleMedium, scheme.onSurface, this);
    name->setObjectName(QStringLiteral("memberPlanName"));
    // Bold is set on a copy of the label's current font and handed back, so the size and family
    // already chosen stay as they are.
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    name->setWordWrap(true);
    row->addWidget(name, 1);
    auto* price = styledLabel(QStringLiteral("¥") + text::wholeOrCents(_plan.price), AppTypography::Role::HeadlineSmall,
        scheme.primary, this);
    price->setObjectName(QStringLiteral("memberPlanPrice"));
    row->addWidget(price);
    auto* duration = styledLabel(QStringLiteral("/") + QString::number(_plan.durationDays) + kPlanDays,
        AppTypography::Role::BodySmall, scheme.onSurfaceVariant, this);
    duration->setObjectName(QStringLiteral("memberPlanDuration"));
    row->addWidget(duration);
    // The cast holds only while the constructor installs a QVBoxLayout; it is needed because plain
    // QLayout has no addLayout.
    static_cast<QVBoxLayout*>(layout())->addLayout(row);
}

void MemberPlanCard::setBusy(bool busy)
{
    _buy->setEnabled(!busy);
}

} // namespace kestrine
