/*
 * Lays out a centred icon, title, subtitle and sign-in button, and passes the button's click on as
 * a signal of its own. It does not navigate itself: whoever shows the prompt connects to that
 * signal and decides where to go.
 */
#include "features/settings/presentation/settings_login_prompt.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_typography.h"
#include "core/design_system/widgets/button_variant.h"
#include "features/settings/presentation/settings_style.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrine {

namespace {

const QString kLoginPromptTitle = QStringLiteral("登录后即可使用设置功能");
const QString kLoginPromptSubtitle = QStringLiteral("修改资料、英语等级、LLM配置");
const QString kLoginPromptButton = QStringLiteral("立即登录");

} // namespace

SettingsLoginPrompt::SettingsLoginPrompt(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("settingsLoginPrompt"));
    const ColorScheme& scheme = ColorScheme::light();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);
    // This stretch and the equal one at the end share the spare height, which keeps the group in
    // the vertical middle.
    layout->addStretch(1);

    auto* icon = new QLabel(this);
    icon->setPixmap(
        MaterialIcons::icon({ icons::kSettings, IconStyle::Filled }, AppColors::color(scheme.outline)).pixmap(64, 64));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    auto* title = new QLabel(kLoginPromptTitle, this);
    title->setAlignment(Qt::AlignCenter);
    title->setFont(AppTypography::font(AppTypography::Role::TitleMedium));
    layout->addWidget(title);
    auto* subtitle = new QLabel(kLoginPromptSubtitle, this);
    subtitle->setAlignment(Qt::AlignCenter);
    subtitle->setFont(AppTypography::font(AppTypography::Role::BodyMedium));
    QPalette palette = subtitle->palette();
    palette.setColor(QPalette::WindowText, settings_style::muted());
    subtitle->setPalette(palette);
    layout->addWidget(subtitle);
    // Adds to the layout's own spacing of 12, so the button stands 24 pixels below the subtitle.
    layout->addSpacing(12);

    _login = new QPushButton(kLoginPromptButton, this);
    _login->setObjectName(QStringLiteral("settingsLoginButton"));
    setButtonVariant(_login, ButtonVariant::Filled);
    _login->setIcon(MaterialIcons::icon({ icons::kLogin, IconStyle::Filled }, AppColors::color(scheme.onPrimary)));
    _login->setCursor(Qt::PointingHandCursor);
    // Signal to signal: a click on the button emits loginClicked with no slot in between.
    connect(_login, &QPushButton::clicked, this, &SettingsLoginPrompt::loginClicked);
    // The alignment keeps the button at its preferred width; without it the layout would stretch
    // it across the prompt.
    layout->addWidget(_login, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

} // namespace kestrine
