/*
 * Layers a camera badge over a circular image view and turns a left click anywhere on the square
 * widget into clicked. The three show methods each replace what the circle displays and log which
 * case was chosen. A load from the network ends later in noteLoadEnd, which only logs a failure.
 */
#include "features/settings/presentation/settings_avatar.h"

#include "core/design_system/icons/material_icons.h"
#include "features/settings/presentation/settings_style.h"
#include "shared/images/network_image_view.h"

#include <QLabel>
#include <QMouseEvent>

namespace kestrine {

// Warning is the lowest level on by default, so the debug lines below do not even build their text
// until a logging rule enables them.
Q_LOGGING_CATEGORY(lcSettingsPage, "kestrine.settings", QtWarningMsg)

namespace {
constexpr int kSettingsAvatarBadge = 24;
}

SettingsAvatar::SettingsAvatar(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("settingsAvatar"));
    const int diameter = settings_style::kAvatarDiameter;
    setFixedSize(diameter, diameter);
    setCursor(Qt::PointingHandCursor);
    _circle = new NetworkImageView(NetworkImageView::Shape::Circle, this);
    _circle->setGeometry(0, 0, diameter, diameter);
    // Multiplying first matters in integer arithmetic: a diameter of 64 gives 192 / 5 = 38,
    // whereas 3 / 5 alone would be 0.
    _circle->setPlaceholder(icons::kPerson, diameter * 3 / 5, settings_style::accent(), settings_style::paleAccent());
    // Lets the mouse through to this widget, as for the badge below; otherwise the children would
    // be hit first.
    _circle->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(_circle, &NetworkImageView::loadFinished, this, &SettingsAvatar::noteLoadEnd);

    const ColorScheme& scheme = ColorScheme::light();
    auto* badge = new QLabel(this);
    badge->setFixedSize(kSettingsAvatarBadge, kSettingsAvatarBadge);
    badge->setAlignment(Qt::AlignCenter);
    badge->setPixmap(MaterialIcons::icon({ icons::kPhotoCamera, IconStyle::Filled }, AppColors::color(scheme.onPrimary))
                         .pixmap(16, 16));
    // The first arg call fills %1 and %2 together and the second fills %3. Half the badge's size,
    // 12 pixels of 24, rounds the square into a circle.
    badge->setStyleSheet(
        QStringLiteral("background: %1; border: 2px solid %2; border-radius: %3px;")
            .arg(AppColors::color(scheme.primary).name(), AppColors::color(AppColors::kCardBackground).name())
            .arg(kSettingsAvatarBadge / 2));
    // With a diameter of 64 the badge starts at (40, 40), so its lower right corner meets the
    // widget's.
    badge->move(diameter - kSettingsAvatarBadge, diameter - kSettingsAvatarBadge);
    badge->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SettingsAvatar::showPicked(const QImage& image, const QString& fileName)
{
    qCDebug(lcSettingsPage).noquote()
        << QStringLiteral("[SettingsPage] _buildAvatar -> picked bytes name=\"%1\"").arg(fileName);
    _circle->setImage(image);
}

void SettingsAvatar::showStored(const QString& raw, const QString& resolved, std::shared_ptr<NetworkImageLoader> loader)
{
    qCDebug(lcSettingsPage).noquote()
        << QStringLiteral("[SettingsPage] _buildAvatar -> network image raw=\"%1\" resolved=\"%2\"").arg(raw, resolved);
    _circle->setSource(resolved, std::move(loader));
}

void SettingsAvatar::showNone(const QString& raw)
{
    qCDebug(lcSettingsPage).noquote()
        << QStringLiteral("[SettingsPage] _buildAvatar -> placeholder raw=\"%1\"").arg(raw);
    _circle->setImage(QImage());
}

// An end with a picture, or without a source, is not a failure and is not logged.
void SettingsAvatar::noteLoadEnd()
{
    // The loader reports a failure as no picture; the icon stays.
    if (!_circle->hasImage() && !_circle->source().isEmpty()) {
        qCDebug(lcSettingsPage).noquote()
            << QStringLiteral("[SettingsPage] _buildAvatar -> image failed resolved=\"%1\"").arg(_circle->source());
    }
}

// The widget stays enabled, so only the cursor and the click change.
void SettingsAvatar::setBlocked(bool blocked)
{
    _blocked = blocked;
    setCursor(blocked ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

void SettingsAvatar::mouseReleaseEvent(QMouseEvent* event)
{
    // The block is checked on release, so one set after the press still stops the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && !_blocked) {
        Q_EMIT clicked();
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace kestrine
