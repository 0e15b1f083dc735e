/*
 * A button made of an icon, a spinner and a label on a plain QWidget. setStatus() stores what is
 * going on and enables or disables the widget; restyle() then derives text, icon, spinner and
 * colours from the kind and that status. A mouse release emits clicked() while the button is
 * enabled, and whoever handles it reports progress back through setStatus().
 */
#include "features/community/presentation/detail/library_add_button.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/widgets/text_label.h"
#include "features/community/presentation/community_style.h"
#include "features/community/presentation/detail/note_detail_widgets.h"
#include "shared/widgets/busy_spinner.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

namespace kestrine {

namespace {

const QString kLibraryAddMine = QStringLiteral("添加到我的笔记库");
const QString kLibraryAddCollection = QStringLiteral("添加到笔记库");
const QString kLibraryAddImport = QStringLiteral("导入笔记中心");
const QString kLibraryAdded = QStringLiteral("已添加");
const QString kLibraryImported = QStringLiteral("已导入");

} // namespace

LibraryAddButton::LibraryAddButton(Kind kind, QWidget* parent)
    : QWidget(parent)
    , _kind(kind)
{
    setObjectName(QStringLiteral("libraryAddButton"));
    // A QWidget subclass paints a style sheet background only with this attribute; the Import kind
    // needs it for its tint.
    setAttribute(Qt::WA_StyledBackground);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 10, 4);
    row->setSpacing(4);
    const QRgb color = ColorScheme::light().primary;
    _icon = note_detail_widgets::icon(note_detail_widgets::kIconBookmarkAdd, 16, color, this);
    row->addWidget(_icon);
    _spinner = new BusySpinner(14, 2, AppColors::color(color), this);
    // Takes the 16 pixels of the icon it replaces, so the text hardly moves when the two swap.
    _spinner->setFixedSize(16, 16);
    _spinner->hide();
    row->addWidget(_spinner);
    _label = note_detail_widgets::label(QString(),
        kind == Kind::Collection ? AppTypography::Role::LabelSmall : AppTypography::Role::LabelLarge, color, this);
    // The collection card's button is smaller: a smaller text role above, tighter margins and
    // spacing here.
    if (kind == Kind::Collection) {
        row->setContentsMargins(2, 2, 4, 2);
        row->setSpacing(2);
    }
    row->addWidget(_label);
    restyle();
}

QString LibraryAddButton::text() const
{
    return _label->text();
}

// A running copy wins over a finished one: with both flags set, the spinner shows and the check
// doesn't. With both false the button returns to its normal look and can be clicked again.
void LibraryAddButton::setStatus(bool adding, bool added)
{
    _adding = adding;
    _added = added && !adding;
    // Both flags must be set before this call, because setEnabled() runs changeEvent() at once and
    // that reads _added.
    setEnabled(!_adding && !_added);
    restyle();
}

void LibraryAddButton::restyle()
{
    QString text;
    switch (_kind) {
    case Kind::ContentArea:
        text = kLibraryAddMine;
        break;
    case Kind::Collection:
        text = kLibraryAddCollection;
        break;
    case Kind::Import:
        text = kLibraryAddImport;
        break;
    }
    // While the copy runs the normal text stays; only the done state replaces it.
    if (_added) {
        text = _kind == Kind::Import ? kLibraryImported : kLibraryAdded;
    }
    _label->setText(text);
    _icon->setText(QString(QChar(_added ? note_detail_widgets::kIconCheck : note_detail_widgets::kIconBookmarkAdd)));
    _icon->setVisible(!_adding);
    _spinner->setVisible(_adding);
    // Idle and done use the primary colour, running uses the outline colour. Done needs the extra
    // test because the button is disabled then too.
    const QRgb color = isEnabled() || _added ? ColorScheme::light().primary : ColorScheme::light().outline;
    setLabelColor(_label, AppColors::color(color));
    setLabelColor(_icon, AppColors::color(color));
    // The selector names this widget, so the tint doesn't spread to the labels inside.
    if (_kind == Kind::Import) {
        setStyleSheet(QStringLiteral("QWidget#libraryAddButton { background: %1; border-radius: 8px; }")
                          .arg(AppColors::color(ColorScheme::light().primaryContainer).name(QColor::HexArgb)));
    }
}

void LibraryAddButton::mouseReleaseEvent(QMouseEvent* event)
{
    // A release outside the button, after dragging off it, doesn't count as a click.
    if (event->button() == Qt::LeftButton && isEnabled() && rect().contains(event->position().toPoint())) {
        emit clicked();
    }
}

void LibraryAddButton::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Also covers changes that don't come from setStatus(), such as a parent being disabled.
    if (event->type() == QEvent::EnabledChange) {
        setLabelColor(_label,
            AppColors::color(isEnabled() || _added ? ColorScheme::light().primary : ColorScheme::light().outline));
    }
}

} // namespace kestrine
