/*
 * A push button that swaps its label and arrow for a spinner while busy. The spinner is a child
 * outside any layout, so resizeEvent places it and setBusy only shows or hides it. Busy and
 * disabled are separate states: setBusy leaves the enabled flag alone, and the caller must disable
 * the button to stop further clicks.
 */
#include "features/auth/presentation/widgets/auth_submit_button.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_typography.h"
#include "features/auth/presentation/auth_style.h"
#include "shared/widgets/busy_spinner.h"

namespace kestrine {

namespace {
QIcon arrowIcon()
{
    return MaterialIcons::icon({ icons::kArrowForward, IconStyle::Filled }, AppColors::color(auth_style::kOnBrand));
}
} // namespace

AuthSubmitButton::AuthSubmitButton(const QString& label, QWidget* parent)
    : QPushButton(label, parent)
    , _label(label)
    , _spinner(new BusySpinner(20, 2, AppColors::color(auth_style::kOnBrand), this))
{
    setObjectName(QStringLiteral("authSubmitButton"));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(50);
    QFont font = AppTypography::font(AppTypography::Role::TitleMedium);
    font.setWeight(QFont::DemiBold);
    setFont(font);
    setLayoutDirection(Qt::RightToLeft); // the arrow follows the label
    setIcon(arrowIcon());
    setIconSize(QSize(20, 20));
    const QString onBrand = AppColors::css(auth_style::kOnBrand);
    // Hover and disabled rules have equal weight, so the later one wins: keep the disabled rule
    // last. Both uses of %2 receive the same text colour.
    setStyleSheet(QStringLiteral("#authSubmitButton { background: %1; color: %2; border: none; border-radius: %3px; }"
                                 "#authSubmitButton:hover { background: %4; }"
                                 "#authSubmitButton:disabled { background: %5; color: %2; }")
                      .arg(AppColors::css(auth_style::kBrand), onBrand)
                      .arg(auth_style::kButtonRadius)
                      .arg(AppColors::css(auth_style::kBrandHover), AppColors::css(auth_style::kBrandBusy)));
    _spinner->hide();
}

void AuthSubmitButton::setBusy(bool busy)
{
    _busy = busy;
    // The text is emptied rather than hidden, so _label is what brings it back when the request
    // ends.
    setText(busy ? QString() : _label);
    setIcon(busy ? QIcon() : arrowIcon());
    _spinner->setVisible(busy);
}

void AuthSubmitButton::resizeEvent(QResizeEvent* event)
{
    QPushButton::resizeEvent(event);
    // Centres by hand: a 20 pixel spinner in a 400 by 50 button lands at 190, 15.
    _spinner->move((width() - _spinner->width()) / 2, (height() - _spinner->height()) / 2);
}

} // namespace kestrine
