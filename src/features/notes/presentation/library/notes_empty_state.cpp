/*
 * Builds a column of icon, message and button, held in the middle by equal stretches above and
 * below. The constructor does all the work, and the child widgets belong to this one. A click on
 * the button comes out as actionPressed, so the owner decides what the action is.
 */
#include "features/notes/presentation/library/notes_empty_state.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/widgets/button_variant.h"
#include "features/notes/presentation/library/notes_library_style.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrine {

NotesEmptyState::NotesEmptyState(
    char16_t glyph, int iconSize, const QString& message, int messageSize, const QString& actionLabel, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    auto* icon = new QLabel(QString(QChar(glyph)), this);
    icon->setFont(MaterialIcons::font(IconStyle::Filled, iconSize));
    icon->setAlignment(Qt::AlignCenter);
    // A palette is a value: the copy is changed and has to be set back on the label to take
    // effect.
    QPalette iconPalette = icon->palette();
    iconPalette.setColor(QPalette::WindowText, AppColors::withOpacity(notes_library_style::kMutedText, 0.5));
    icon->setPalette(iconPalette);
    layout->addWidget(icon);
    layout->addSpacing(12);
    auto* text = new QLabel(message, this);
    QFont font = text->font();
    font.setPixelSize(messageSize);
    text->setFont(font);
    // Without this QLabel guesses the format, and a message that looks like markup would be
    // rendered as rich text.
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignCenter);
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, AppColors::color(notes_library_style::kMutedText));
    text->setPalette(palette);
    layout->addWidget(text);
    layout->addSpacing(16);
    auto* button = new QPushButton(actionLabel, this);
    setButtonVariant(button, ButtonVariant::Filled);
    button->setIcon(MaterialIcons::icon({ icons::kAdd }, AppColors::color(notes_library_style::kButtonText)));
    layout->addWidget(button, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    connect(button, &QPushButton::clicked, this, &NotesEmptyState::actionPressed);
}

NotesEmptyState::~NotesEmptyState() = default;

} // namespace kestrine
