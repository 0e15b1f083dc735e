/*
 * Builds the balance card and six figure tiles once, in the constructor, and afterwards only swaps
 * the texts inside them. setupTile() records each tile's caption and value label in _tiles, and
 * setSummary() fills those labels by position, so the order of captions and the order of figures
 * must stay in step. The figures are blank until setSummary() is called. A press on the withdraw
 * button leaves as withdrawRequested, and the view itself starts no request.
 */
#include "features/income/presentation/income_summary_view.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/widgets/app_card.h"
#include "core/design_system/widgets/button_variant.h"
#include "features/income/domain/income_format.h"
#include "features/income/presentation/income_style.h"
#include "shared/widgets/styled_label.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrine {

namespace {

const QString kSummaryBalance = QStringLiteral("可提现余额");
const QString kSummaryWithdraw = QStringLiteral("申请提现");
const QString kSummarySales = QStringLiteral("累计销售");
const QString kSummaryFee = QStringLiteral("平台手续费");
const QString kSummaryNet = QStringLiteral("净收入");
const QString kSummaryPending = QStringLiteral("待结算");
const QString kSummaryRate = QStringLiteral("手续费率");
const QString kSummaryMinimum = QStringLiteral("起提");
const QString kSummaryYuan = QStringLiteral("¥");

constexpr char16_t kSummaryWalletIcon = 0xe850;

// Works on a copy of the label's font and sets it back, so the size and family the label already
// has are kept.
void incomeBold(QLabel* label)
{
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
}

} // namespace

IncomeSummaryView::IncomeSummaryView(QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(IncomeStyle::kSectionGap);
    column->addWidget(setupBalanceCard());
    auto* grid = new QGridLayout();
    grid->setSpacing(IncomeStyle::kTileGap);
    // This order fixes both the place on the grid and the index in _tiles. The values in
    // setSummary() have to follow it, or an amount lands under another caption.
    const QString labels[]
        = { kSummarySales, kSummaryFee, kSummaryNet, kSummaryPending, kSummaryRate, kSummaryMinimum };
    for (int i = 0; i < 6; ++i) {
        // Three to a row: i = 2 goes to row 0, column 2, and i = 4 (the fee rate) to row 1, column
        // 1.
        grid->addWidget(setupTile(labels[i], this), i / 3, i % 3);
    }
    for (int c = 0; c < 3; ++c) {
        grid->setColumnStretch(c, 1);
    }
    column->addLayout(grid);
}

QWidget* IncomeSummaryView::setupBalanceCard()
{
    const ColorScheme& scheme = ColorScheme::light();
    auto* card = new AppCard(this);
    card->setObjectName(QStringLiteral("incomeBalanceCard"));
    card->setBackground(AppColors::color(scheme.primaryContainer));
    auto* column = new QVBoxLayout(card);
    const int padding = IncomeStyle::kBalancePadding;
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(8);
    column->addWidget(styledLabel(kSummaryBalance, AppTypography::Role::BodyMedium, scheme.onPrimaryContainer, card));
    _balance = styledLabel(QString(), AppTypography::Role::HeadlineMedium, scheme.onPrimaryContainer, card);
    _balance->setObjectName(QStringLiteral("incomeBalance"));
    incomeBold(_balance);
    column->addWidget(_balance);
    column->addSpacing(4);
    _withdraw = new QPushButton(kSummaryWithdraw, card);
    _withdraw->setObjectName(QStringLiteral("incomeWithdrawButton"));
    _withdraw->setIcon(
        MaterialIcons::icon({ kSummaryWalletIcon, IconStyle::Filled }, AppColors::color(scheme.onPrimary)));
    _withdraw->setCursor(Qt::PointingHandCursor);
    setButtonVariant(_withdraw, ButtonVariant::Filled);
    // The click is passed straight on as the view's own signal. A disabled button emits no
    // clicked, so setBusy(true) also stops withdrawRequested.
    connect(_withdraw, &QPushButton::clicked, this, &IncomeSummaryView::withdrawRequested);
    // The left alignment keeps the button at its own width; without it the column would stretch it
    // across the card.
    column->addWidget(_withdraw, 0, Qt::AlignLeft);
    return card;
}

QWidget* IncomeSummaryView::setupTile(const QString& label, QWidget* parent)
{
    const ColorScheme& scheme = ColorScheme::light();
    auto* tile = new AppCard(parent);
    tile->setObjectName(QStringLiteral("incomeStatTile"));
    auto* column = new QVBoxLayout(tile);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(4);
    auto* value = styledLabel(QString(), AppTypography::Role::TitleMedium, scheme.onSurface, tile);
    incomeBold(value);
    value->setAlignment(Qt::AlignCenter);
    column->addWidget(value);
    auto* caption = styledLabel(label, AppTypography::Role::BodySmall, scheme.onSurfaceVariant, tile);
    caption->setAlignment(Qt::AlignCenter);
    column->addWidget(caption);
    // The caption doubles as the key for tileValue(), so captions have to differ: with two alike,
    // the first tile would answer for both.
    _tiles.emplace_back(label, value);
    return tile;
}

void IncomeSummaryView::setSummary(const IncomeSummary& summary)
{
    _balance->setText(kSummaryYuan + income_format::amount(summary.availableBalance));
    const QString values[] = {
        kSummaryYuan + income_format::whole(summary.totalSales),
        kSummaryYuan + income_format::whole(summary.totalPlatformFee),
        kSummaryYuan + income_format::whole(summary.totalNetIncome),
        kSummaryYuan + income_format::whole(summary.pendingSettlement),
        income_format::percent(summary.platformFeeRate),
        kSummaryYuan + income_format::minimum(summary.minWithdrawAmount),
    };
    // The bound is the number of tiles, not of values, so a tile added in the constructor needs
    // its entry in values too, or this reads past the array's end.
    for (size_t i = 0; i < _tiles.size(); ++i) {
        _tiles[i].second->setText(values[i]);
    }
}

void IncomeSummaryView::setBusy(bool busy)
{
    _withdraw->setEnabled(!busy);
}

// Returns the text as displayed, including the yuan sign on the amounts.
QString IncomeSummaryView::tileValue(const QString& label) const
{
    for (const auto& [name, value] : _tiles) {
        if (name == label) {
            return value->text();
        }
    }
    return {};
}

} // namespace kestrine
