/*
 * Builds a centred column of icon, sentence and retry button, and forwards the button's clicks as
 * a signal. The sentence is kept in its label alone, and the retry button starts hidden until
 * setRetryLabel gives it a text.
 */
#include "shared/widgets/error_line.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/widgets/button_variant.h"
#include "shared/widgets/styled_label.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrine {

namespace {

constexpr int kErrorLineIconSize = 32;

} // namespace

ErrorLine::ErrorLine(const QString& text, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("errorLine"));
    const QRgb error = ColorScheme::light().error;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(8);
    // Given more room than it needs, the line stays together in the middle of it.
    column->addStretch(1);
    _icon = iconLabel(icons::kErrorOutline, kErrorLineIconSize, error, this);
    _icon->setObjectName(QStringLiteral("errorLineIcon"));
    column->addWidget(_icon, 0, Qt::AlignHCenter);
    _text = styledLabel(text, AppTypography::Role::BodyMedium, error, this);
    _text->setObjectName(QStringLiteral("errorLineText"));
    // The class does not override heightForWidth, so the height comes from the column, which
    // follows the width because this label wraps.
    _text->setWordWrap(true);
    _text->setAlignment(Qt::AlignCenter);
    _text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(_text);
    _retry = new QPushButton(this);
    _retry->setObjectName(QStringLiteral("errorLineRetry"));
    setButtonVariant(_retry, ButtonVariant::Text);
    _retry->setCursor(Qt::PointingHandCursor);
    _retry->hide();
    // A signal connected to a signal: the owner listens to retryClicked and decides what trying
    // again means.
    connect(_retry, &QPushButton::clicked, this, &ErrorLine::retryClicked);
    column->addWidget(_retry, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

void ErrorLine::setText(const QString& text)
{
    _text->setText(text);
}

QString ErrorLine::text() const
{
    return _text->text();
}

// The glyph is a single UTF-16 unit, so a code point above U+FFFF cannot be passed.
void ErrorLine::setIcon(char16_t glyph)
{
    _icon->setText(QString(QChar(glyph)));
}

void ErrorLine::setRetryLabel(const QString& label)
{
    _retry->setText(label);
    _retry->setVisible(!label.isEmpty());
}

} // namespace kestrine
