/*
 * Builds the small widgets shared by the editor column and its dialogs, and works out how much
 * room rows and dialogs may take. The builders return styled widgets that belong to the parent
 * passed in, so a caller only places and connects them. The sizing half ties Qt layouts to the
 * overlay: notesDialogSize serves a dialog's size hint, and notesRelayoutDialog recomputes the
 * layouts and places the modal surface again once the content has changed.
 */
#include "features/notes/presentation/column/notes_column_widgets.h"

#include "core/design_system/icons/material_icons.h"
#include "features/notes/presentation/column/notes_column_style.h"

#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_typography.h"
#include "core/design_system/widgets/button_variant.h"
#include "features/notes/presentation/library/notes_panel_list_view.h"
#include "shared/widgets/modal_layer.h"
#include "shared/widgets/overlay_host.h"

#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QToolButton>

namespace kestrine {

QToolButton* notesToolbarButton(char16_t glyph, const QString& tooltip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIconSize(QSize(notes_column_style::kToolbarIconSize, notes_column_style::kToolbarIconSize));
    button->setFixedSize(notes_column_style::kToolbarIconSize + 16, notes_column_style::kToolbarIconSize + 16);
    button->setToolTip(tooltip);
    button->setCursor(Qt::PointingHandCursor);
    // The menu-indicator rule removes the arrow Qt draws on a tool button that has a menu, so such
    // a button looks like the others.
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 8px; padding: 0px; }"
                                         "QToolButton:hover { background: rgba(0, 0, 0, 20); }"
                                         "QToolButton::menu-indicator { image: none; width: 0px; }"));
    setNotesToolbarIcon(button, glyph, notes_column_style::kToolbarIcon);
    return button;
}

void setNotesToolbarIcon(QToolButton* button, char16_t glyph, QRgb color)
{
    button->setIcon(MaterialIcons::icon({ glyph, IconStyle::Filled }, QColor::fromRgba(color)));
}

QLabel* notesLabel(const QString& text, int pixelSize, QRgb color, int weight, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Plain text is forced because QLabel would otherwise render text that looks like HTML as rich
    // text, and error messages and file names are shown here too.
    label->setTextFormat(Qt::PlainText);
    QFont font = AppTypography::defaultFont();
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    QPalette palette = label->palette();
    // The colour sits in the palette, so a caller can recolour the label later the same way, as
    // the import dialog does with its file name.
    palette.setColor(QPalette::WindowText, QColor::fromRgba(color));
    label->setPalette(palette);
    return label;
}

QLabel* notesDialogTitle(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(AppTypography::font(AppTypography::Role::HeadlineSmall));
    label->setObjectName(QStringLiteral("notesDialogTitle"));
    return label;
}

QPushButton* notesDialogButton(const QString& label, int variant, QWidget* parent)
{
    auto* button = new QPushButton(label, parent);
    // Values other than 0 and 1 end up as the text variant, not only 2.
    setButtonVariant(button,
        variant == 0       ? ButtonVariant::Filled
            : variant == 1 ? ButtonVariant::Outlined
                           : ButtonVariant::Text);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

int notesFittingCount(const std::vector<int>& widths, int moreWidth, int available)
{
    // For widths 40, 40, 40 with a 30 px overflow button: 120 px available shows all 3 with
    // nothing reserved, while 110 px shows 2 (30 + 40 + 40 = 110).
    int needed = 0;
    for (const int width : widths) {
        needed += width;
    }
    if (needed <= available) {
        return int(widths.size());
    }
    // Room for the overflow button first, then as many items as fit, in order.
    int used = moreWidth;
    int shown = 0;
    // Stops at the first item that does not fit, even if a later one is narrower, so the items
    // shown are always the leading ones. The result is 0 when not even the first fits beside the
    // overflow button.
    while (shown < int(widths.size()) && used + widths[size_t(shown)] <= available) {
        used += widths[size_t(shown)];
        ++shown;
    }
    return shown;
}

QSize notesDialogSize(const QWidget* dialog, int wanted)
{
    const OverlayHost* host = OverlayHost::of(dialog);
    const int width = host ? notesDialogWidth(*host, wanted) : wanted;
    const QLayout* layout = dialog->layout();
    // The height is taken at the final width, since word-wrapped labels need more lines when the
    // host narrows the dialog.
    return QSize(width, layout ? layout->totalHeightForWidth(width) : dialog->minimumSizeHint().height());
}

void notesRelayoutDialog(QWidget* content)
{
    // The inner layout is renewed before the surface around it, because the outer one measures the
    // inner one's size.
    if (QLayout* layout = content->layout()) {
        layout->invalidate();
        layout->activate();
    }
    content->updateGeometry();
    // Content that is in no modal layer yet, as while a dialog is still being constructed, only
    // gets its own layout renewed.
    if (ModalLayer* layer = ModalLayer::containing(content)) {
        if (QLayout* surface = layer->surface()->layout()) {
            surface->invalidate();
            surface->activate();
        }
        layer->placeSurface();
    }
}

} // namespace kestrine
