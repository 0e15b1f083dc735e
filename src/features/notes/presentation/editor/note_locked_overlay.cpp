/*
 * Builds the card that stands over a locked note and switches it between waiting and decrypting.
 * The constructor creates the card, the unlock button and a spinner inside that button, and passes
 * the button's clicks on as unlockRequested. No decryption happens here: whoever receives the
 * signal does the work and calls setDecrypting with true before it and false after it. The paint
 * and input handlers keep the overlay in front of whatever lies beneath it.
 */
#include "features/notes/presentation/editor/note_locked_overlay.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_typography.h"
#include "core/design_system/widgets/app_card.h"
#include "core/design_system/widgets/button_variant.h"
#include "features/notes/presentation/editor/note_editor_style.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/styled_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrine {

namespace {

namespace editor_style = note_editor_style;

const QString kLockedTitle = QStringLiteral("此文章已加密");
const QString kLockedLine = QStringLiteral("请输入密码以查看内容");
const QString kLockedUnlock = QStringLiteral("解密查看");
const QString kLockedDecrypting = QStringLiteral("解密中…");

} // namespace

NoteLockedOverlay::NoteLockedOverlay(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("noteLockedOverlay"));
    const ColorScheme& scheme = ColorScheme::light();
    auto* outer = new QVBoxLayout(this);
    outer->addStretch(1);
    auto* card = new AppCard(this);
    card->setFixedWidth(300);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(8);
    auto* icon = iconLabel(editor_style::kIconLock, 40, scheme.primary, card);
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    auto* title = styledLabel(kLockedTitle, AppTypography::Role::TitleMedium, scheme.onSurface, card);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto* line = styledLabel(kLockedLine, AppTypography::Role::BodyMedium, scheme.onSurfaceVariant, card);
    line->setAlignment(Qt::AlignCenter);
    column->addWidget(line);
    column->addSpacing(8);
    _unlock = new QPushButton(kLockedUnlock, card);
    _unlock->setObjectName(QStringLiteral("noteUnlockButton"));
    _unlock->setFixedWidth(editor_style::kUnlockButtonWidth);
    _unlock->setIcon(MaterialIcons::icon({ editor_style::kIconKey }, AppColors::color(scheme.onPrimary)));
    setButtonVariant(_unlock, ButtonVariant::Filled);
    connect(_unlock, &QPushButton::clicked, this, &NoteLockedOverlay::unlockRequested);
    // The spinner is a child of the button and sits at a fixed place outside any layout, so it
    // does not move when the button's text or width changes. It shares the onPrimary colour with
    // the icon, which setDecrypting removes while the spinner shows.
    _spinner = new BusySpinner(16, 2, AppColors::color(scheme.onPrimary), _unlock);
    _spinner->setGeometry(14, 10, 16, 16);
    _spinner->hide();
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    row->addWidget(_unlock);
    row->addStretch(1);
    column->addLayout(row);
    auto* middle = new QHBoxLayout();
    middle->addStretch(1);
    middle->addWidget(card);
    middle->addStretch(1);
    outer->addLayout(middle);
    outer->addStretch(1);
}

void NoteLockedOverlay::setDecrypting(bool decrypting)
{
    // A disabled button emits no clicked signal, so unlockRequested cannot fire again while
    // decrypting runs.
    _unlock->setEnabled(!decrypting);
    _unlock->setText(decrypting ? kLockedDecrypting : kLockedUnlock);
    _unlock->setIcon(decrypting
            ? QIcon()
            : MaterialIcons::icon({ editor_style::kIconKey }, AppColors::color(ColorScheme::light().onPrimary)));
    _spinner->setVisible(decrypting);
}

void NoteLockedOverlay::paintEvent(QPaintEvent*)
{
    // The card is a child widget and is painted after this, so the fill ends up behind it.
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::color(ColorScheme::light().surface));
}

void NoteLockedOverlay::mousePressEvent(QMouseEvent* event)
{
    // An ignored mouse or wheel event would travel on to the parent widget; accepting it ends it
    // here.
    event->accept();
}

void NoteLockedOverlay::wheelEvent(QWheelEvent* event)
{
    event->accept();
}

} // namespace kestrine
