/*
 * Builds the content of the bubble's bottom sheet, a title above two flat rows. Whether the log
 * row can be used is fixed by the constructor's flag, so an open menu does not follow later
 * changes. A click passes its Choice to OverlayHost::close(), and ShootBubble::openMenu(), which
 * waits on the sheet, acts on it.
 */
#include "features/quickcapture/presentation/shoot_bubble_menu.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_colors.h"
#include "features/quickcapture/presentation/quickcapture_style.h"
#include "shared/widgets/overlay_host.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrine {

namespace {

const QString kShootMenuTitle = QStringLiteral("随手拍");
const QString kShootMenuGallery = QStringLiteral("从相册选择补充素材");
const QString kShootMenuTodayLog = QStringLiteral("查看今日影像日志");
const QString kShootMenuNoLog = QStringLiteral("今日暂无日志");

QPushButton* shootMenuRow(char16_t glyph, const QString& text, QWidget* parent)
{
    const ColorScheme& scheme = ColorScheme::light();
    auto* row = new QPushButton(text, parent);
    row->setIcon(MaterialIcons::icon({ glyph, IconStyle::Filled }, AppColors::color(scheme.onSurfaceVariant)));
    row->setIconSize(QSize(24, 24));
    row->setFlat(true);
    row->setCursor(Qt::PointingHandCursor);
    row->setMinimumHeight(56);
    // The three colours go into one arg() call and fill the markers in order: normal text,
    // disabled text, hover background.
    row->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 0 16px; border: none; font-size: 16px;"
                                      " color: %1; }"
                                      "QPushButton:disabled { color: %2; }"
                                      "QPushButton:hover { background: %3; }")
                           .arg(AppColors::color(scheme.onSurface).name(), AppColors::color(scheme.outline).name(),
                               AppColors::color(scheme.surfaceContainerHigh).name()));
    return row;
}

} // namespace

ShootBubbleMenu::ShootBubbleMenu(bool hasTodayLog, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("shootBubbleMenu"));
    auto* column = new QVBoxLayout(this);
    // No side margins, so the rows and their hover background reach the sheet's edges. The title
    // brings its own 16 pixels to line up with the rows' padding.
    column->setContentsMargins(0, 16, 0, 8);
    column->setSpacing(0);
    auto* title = new QLabel(kShootMenuTitle, this);
    QFont font = title->font();
    font.setPixelSize(16);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    title->setContentsMargins(16, 0, 16, 8);
    column->addWidget(title);
    _gallery = shootMenuRow(quickcapture_style::glyph::kGallery, kShootMenuGallery, this);
    column->addWidget(_gallery);
    _log = shootMenuRow(quickcapture_style::glyph::kTimeline, hasTodayLog ? kShootMenuTodayLog : kShootMenuNoLog, this);
    // A disabled button emits no clicked(), so the user cannot choose todayLog when there is no
    // log. The row stays visible and its text says why.
    _log->setEnabled(hasTodayLog);
    column->addWidget(_log);
    // The value passed has to be a Choice, the type openMenu() names when it shows the sheet.
    connect(_gallery, &QPushButton::clicked, this, [this] { OverlayHost::close(this, Choice::gallery); });
    connect(_log, &QPushButton::clicked, this, [this] { OverlayHost::close(this, Choice::todayLog); });
}

} // namespace kestrine
