/*
 * A form input made of a label, a bordered box and an error line. The line edit's echo mode is the
 * only record of whether text is hidden; the eye button and its icon both follow it. Validation
 * runs only when validate() is called, so typing or setText leaves an earlier message in place.
 * Enter is passed on as submitted() without checking the text.
 */
#include "features/auth/presentation/widgets/auth_text_field.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_typography.h"
#include "features/auth/presentation/auth_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrine {

// The options are moved into _options first, so the body must read that member and not the emptied
// parameter.
AuthTextField::AuthTextField(Options options, QWidget* parent)
    : QWidget(parent)
    , _options(std::move(options))
    , _edit(new QLineEdit(this))
    , _error(new QLabel(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    auto* label = new QLabel(_options.label, this);
    QFont labelFont = AppTypography::font(AppTypography::Role::LabelLarge);
    labelFont.setWeight(QFont::DemiBold);
    label->setFont(labelFont);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(auth_style::kTitle)));
    layout->addWidget(label);

    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("authFieldBox"));
    // Makes the plain widget paint the background its style sheet gives it.
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("#authFieldBox { background: %1; border: 1px solid %2; border-radius: %3px; }"
                                      "#authFieldBox QLineEdit { border: none; background: transparent; padding: 0; }"
                                      "#authFieldBox QToolButton { border: none; background: transparent; }")
                           .arg(AppColors::css(AppColors::kInputFill), AppColors::css(auth_style::kFieldBorder))
                           .arg(auth_style::kFieldRadius));
    box->setFixedHeight(48);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(14, 0, 8, 0);
    row->setSpacing(10);
    auto* icon = new QLabel(box);
    icon->setPixmap(
        MaterialIcons::icon({ _options.icon, IconStyle::Outlined }, AppColors::color(auth_style::kFieldIcon))
            .pixmap(20, 20));
    row->addWidget(icon);
    // The edit starts as a child of the field and moves into the box, where the box's QLineEdit
    // rule strips its own frame.
    _edit->setParent(box);
    _edit->setPlaceholderText(_options.hint);
    _edit->setFont(AppTypography::font(AppTypography::Role::BodyLarge));
    if (_options.secret) {
        _edit->setEchoMode(QLineEdit::Password);
    }
    row->addWidget(_edit, 1);
    // Without this option _reveal stays null, which revealButton() then returns. The echo mode is
    // already set above, so the first icon matches it.
    if (_options.revealButton) {
        _reveal = new QToolButton(box);
        _reveal->setObjectName(QStringLiteral("revealButton"));
        _reveal->setCursor(Qt::PointingHandCursor);
        _reveal->setIconSize(QSize(20, 20));
        connect(_reveal, &QToolButton::clicked, this, [this] { setTextHidden(!isTextHidden()); });
        row->addWidget(_reveal);
        updateRevealIcon();
    }
    layout->addWidget(box);

    _error->setObjectName(QStringLiteral("fieldError"));
    _error->setFont(AppTypography::font(AppTypography::Role::BodySmall));
    _error->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(auth_style::kErrorText)));
    _error->hide();
    layout->addWidget(_error);

    connect(_edit, &QLineEdit::returnPressed, this, &AuthTextField::submitted);
}

QString AuthTextField::text() const
{
    return _edit->text();
}

void AuthTextField::setText(const QString& text)
{
    _edit->setText(text);
}

QString AuthTextField::errorText() const
{
    // isHidden() reports only the label's own hidden flag. isVisible() would also be false while
    // the page itself is not shown, and a real message would be lost.
    return _error->isHidden() ? QString() : _error->text();
}

bool AuthTextField::isTextHidden() const
{
    return _edit->echoMode() == QLineEdit::Password;
}

// Works on any field, whether or not it was created as secret or has an eye button.
void AuthTextField::setTextHidden(bool hidden)
{
    _edit->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
    updateRevealIcon();
}

void AuthTextField::updateRevealIcon()
{
    // Fields without an eye button also come through here from setTextHidden.
    if (!_reveal) {
        return;
    }
    // An open eye offers to show the hidden text, a crossed-out eye to hide it again.
    const char16_t glyph = isTextHidden() ? icons::kVisibility : icons::kVisibilityOff;
    _reveal->setIcon(MaterialIcons::icon({ glyph, IconStyle::Outlined }, AppColors::color(auth_style::kFieldIcon)));
}

bool AuthTextField::validate()
{
    // A field with no validator counts as valid; calling an empty std::function would throw.
    const std::optional<QString> message = _options.validator ? _options.validator(text()) : std::nullopt;
    _error->setText(message.value_or(QString()));
    _error->setVisible(message.has_value());
    // Validity depends on whether a message exists, not on its text: an empty but present message
    // still fails the field.
    return !message;
}

} // namespace kestrine
