#pragma once

class QAbstractButton;

namespace kestrine {

// The button kinds of the interface; the theme's style sheet draws each from the colour tokens.
enum class ButtonVariant { Filled, Tonal, Outlined, Text };

// Marks `button` as one of the kinds and refreshes its look.
void setButtonVariant(QAbstractButton* button, ButtonVariant variant);

} // namespace kestrine
