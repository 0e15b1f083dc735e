#include "features/auth/presentation/widgets/auth_submit_button.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_typography.h"
#include "features/auth/presentation/widgets/auth_style.h"
#include "shared/widgets/busy_spinner.h"

namespace kestrine {

AuthSubmitButton::AuthSubmitButton(const QString& label, QWidget* parent)
    : QPushButton(label, parent), _label(label), _spinner(new BusySpinner(20, 2, Qt::white, this))
{
    setObjectName(QStringLiteral("authSubmitButton"));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(50);
    QFont font = AppTypography::font(AppTypography::Role::TitleMedium);
    font.setWeight(QFont::DemiBold);
    setFont(font);
    setLayoutDirection(Qt::RightToLeft); // the arrow follows the label
    setIcon(MaterialIcons::icon({auth_style::glyph::kArrowForward, IconStyle::Filled}, Qt::white));
    setIconSize(QSize(20, 20));
    setStyleSheet(QStringLiteral("#authSubmitButton { background: #16A39C; color: white; border: none; border-radius: 14px; }"
                                 "#authSubmitButton:hover { background: #13938D; }"
                                 "#authSubmitButton:disabled { background: rgba(22, 163, 156, 0.65); color: white; }"));
    _spinner->hide();
}

void AuthSubmitButton::setBusy(bool busy)
{
    _busy = busy;
    setText(busy ? QString() : _label);
    setIcon(busy ? QIcon() : MaterialIcons::icon({auth_style::glyph::kArrowForward, IconStyle::Filled}, Qt::white));
    _spinner->setVisible(busy);
}

void AuthSubmitButton::resizeEvent(QResizeEvent* event)
{
    QPushButton::resizeEvent(event);
    _spinner->move((width() - _spinner->width()) / 2, (height() - _spinner->height()) / 2);
}

} // namespace kestrine
