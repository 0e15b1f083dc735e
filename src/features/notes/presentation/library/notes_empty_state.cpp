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
    , _icon(new QLabel(this))
    , _message(new QLabel(this))
    , _button(new QPushButton(this))
    , _iconSize(iconSize)
{
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    _icon->setFont(MaterialIcons::font(IconStyle::Filled, iconSize));
    _icon->setAlignment(Qt::AlignCenter);
    QPalette iconPalette = _icon->palette();
    iconPalette.setColor(QPalette::WindowText, AppColors::withOpacity(notes_library_style::kMutedText, 0.5));
    _icon->setPalette(iconPalette);
    layout->addWidget(_icon);
    layout->addSpacing(12);
    QFont font = _message->font();
    font.setPixelSize(messageSize);
    _message->setFont(font);
    _message->setTextFormat(Qt::PlainText);
    _message->setAlignment(Qt::AlignCenter);
    QPalette palette = _message->palette();
    palette.setColor(QPalette::WindowText, AppColors::color(notes_library_style::kMutedText));
    _message->setPalette(palette);
    layout->addWidget(_message);
    layout->addSpacing(16);
    setButtonVariant(_button, ButtonVariant::Filled);
    _button->setIcon(
        MaterialIcons::icon({ notes_library_style::kIconAdd }, AppColors::color(notes_library_style::kButtonText)));
    layout->addWidget(_button, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    connect(_button, &QPushButton::clicked, this, &NotesEmptyState::actionPressed);
    setContent(glyph, message, actionLabel);
}

NotesEmptyState::~NotesEmptyState() = default;

void NotesEmptyState::setContent(char16_t glyph, const QString& message, const QString& actionLabel)
{
    _icon->setText(QString(QChar(glyph)));
    _message->setText(message);
    _button->setText(actionLabel);
}

} // namespace kestrine
