/*
 * Stacks a notice strip over a child widget and shows the strip only while
 * networkAvailableProvider holds a settled value of false. The constructor builds both parts and
 * either subscribes at once or leaves that to a later startWatching(). Answers of the provider
 * reach apply() through the listener, which only toggles the strip, so the child gets the strip's
 * height back whenever it hides.
 */
#include "shared/widgets/offline_banner.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_typography.h"
#include "core/network/network_providers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kestrine {

const QString OfflineBanner::kMessage = QStringLiteral("当前离线，本机资料可继续阅读和批注");

namespace {
constexpr int kIconSize = 18;
}

OfflineBanner::OfflineBanner(ProviderContainer& container, QWidget* child, QWidget* parent, Watch watch)
    : QWidget(parent)
    , _container(container)
{
    setObjectName(QStringLiteral("offlineBanner"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setupStrip();
    layout->addWidget(_strip);
    if (!child) {
        child = new QWidget();
        child->setFixedSize(0, 0);
    }
    _child = child;
    // The stretch of 1 gives the child all height that the strip, added without a stretch, does
    // not need.
    layout->addWidget(_child, 1);
    if (watch == Watch::Now) {
        startWatching();
    }
}

void OfflineBanner::startWatching()
{
    if (_watching) {
        return;
    }
    _watching = true;
    _subscription = _container.listen(
        networkAvailableProvider,
        [this](const std::optional<AsyncValue<bool>>&, const AsyncValue<bool>& next) {
            // Exactly false: a loading or failed answer hides the notice.
            apply(!next.isLoading() && !next.hasError() && next.hasValue() && !next.value());
        },
        true);
}

bool OfflineBanner::isBannerShown() const
{
    // Asks for the explicit hidden flag, not isVisible(), which would be false as long as the
    // window around the banner is not on screen.
    return !_strip->isHidden();
}

void OfflineBanner::setupStrip()
{
    const ColorScheme& scheme = ColorScheme::light();
    const QColor ground = AppColors::color(scheme.secondaryContainer);
    const QColor onGround = AppColors::color(scheme.onSecondaryContainer);

    _strip = new QWidget(this);
    _strip->setObjectName(QStringLiteral("offlineBannerStrip"));
    _strip->setAutoFillBackground(true);
    QPalette palette = _strip->palette();
    palette.setColor(QPalette::Window, ground);
    palette.setColor(QPalette::WindowText, onGround);
    _strip->setPalette(palette);

    auto* row = new QHBoxLayout(_strip);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(8);
    row->addStretch(1);
    // The icon is a character drawn as text, so its font must be loaded before a label uses it.
    MaterialIcons::ensureFontsLoaded();
    auto* icon = new QLabel(QString(QChar(icons::kWifiOff)), _strip);
    icon->setObjectName(QStringLiteral("offlineBannerIcon"));
    icon->setFont(MaterialIcons::font(IconStyle::Filled, kIconSize));
    icon->setPalette(palette);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    _text = new QLabel(kMessage, _strip);
    _text->setObjectName(QStringLiteral("offlineBannerText"));
    _text->setFont(AppTypography::font(AppTypography::Role::BodyMedium));
    _text->setWordWrap(true);
    _text->setPalette(palette);
    row->addWidget(_text, 0, Qt::AlignVCenter);
    row->addStretch(1);
    // Hidden from the start, so nothing shows until an answer arrives.
    _strip->hide();
}

void OfflineBanner::apply(bool shown)
{
    _strip->setVisible(shown);
}

} // namespace kestrine
