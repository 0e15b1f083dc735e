/*
 * Draws a pill-shaped button from a plain frame, with a spinner or an icon followed by a label.
 * One status value drives everything: setting it updates the child widgets and asks for a repaint,
 * and both the painting and the input handlers read it. The button starts no import itself; it
 * only emits a click, and its owner sets the status that follows.
 */
#include "features/community/presentation/feed_import_button.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_typography.h"
#include "features/community/presentation/community_style.h"
#include "shared/widgets/busy_spinner.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace kestrine {

namespace {

const QString kFeedImportLabel = QStringLiteral("导入笔记中心");
const QString kFeedImportedLabel = QStringLiteral("已导入");

constexpr char16_t kFeedImportIcon = icons::kBookmarkAdd;
constexpr char16_t kFeedImportedIcon = icons::kCheck;
constexpr int kFeedImportIconSize = 16;

} // namespace

FeedImportButton::FeedImportButton(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("feedImportButton"));
    setToolTip(kFeedImportLabel);
    setCursor(Qt::PointingHandCursor);
    // Reachable with Tab for the key handling below, while a mouse click leaves the focus where it
    // was.
    setFocusPolicy(Qt::TabFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(4);
    // Spinner and icon sit side by side in the row but show in turn; a hidden widget takes no room
    // in a layout, so they share one place before the label.
    _spinner = new BusySpinner(kFeedImportIconSize - 2, 2, AppColors::color(ColorScheme::light().primary), this);
    row->addWidget(_spinner);
    _icon = new QLabel(this);
    _icon->setFont(MaterialIcons::font(IconStyle::Filled, kFeedImportIconSize));
    row->addWidget(_icon);
    _label = new QLabel(this);
    _label->setTextFormat(Qt::PlainText);
    _label->setFont(AppTypography::font(AppTypography::Role::LabelMedium));
    row->addWidget(_label);
    // Must come last, since it writes to the spinner, icon and label created above.
    setStatus(NoteImportStatus::Idle);
}

QString FeedImportButton::text() const
{
    return _label->text();
}

// The label keeps its idle text while importing, so only the spinner tells the two apart; Done
// alone changes text, icon and colour.
void FeedImportButton::setStatus(NoteImportStatus status)
{
    _status = status;
    const bool done = status == NoteImportStatus::Done;
    const QColor color
        = done ? AppColors::color(CommunityStyle::kSuccessText) : AppColors::color(ColorScheme::light().primary);
    _spinner->setVisible(status == NoteImportStatus::Importing);
    _icon->setVisible(status != NoteImportStatus::Importing);
    _icon->setText(QString(QChar(done ? kFeedImportedIcon : kFeedImportIcon)));
    _label->setText(done ? kFeedImportedLabel : kFeedImportLabel);
    for (QLabel* label : { _icon, _label }) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, color);
        label->setPalette(palette);
    }
    // The ground colour is chosen in paintEvent from the status, so the frame itself has to be
    // repainted, not just its children.
    update();
}

void FeedImportButton::mousePressEvent(QMouseEvent* event)
{
    // Taken here, so the card beneath does not open the note.
    event->accept();
}

void FeedImportButton::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    // A release outside the button cancels the click. During an import the release is still
    // accepted but emits nothing; Done does emit, so the owner decides what a second click means.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())
        && _status != NoteImportStatus::Importing) {
        Q_EMIT clicked();
    }
}

void FeedImportButton::keyPressEvent(QKeyEvent* event)
{
    // Keys follow the same rule as the mouse; during an import they go on to the base class
    // instead of emitting.
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return) && _status != NoteImportStatus::Importing) {
        Q_EMIT clicked();
        return;
    }
    QFrame::keyPressEvent(event);
}

void FeedImportButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(_status == NoteImportStatus::Done ? AppColors::color(CommunityStyle::kSuccessGround)
                                                       : AppColors::color(ColorScheme::light().surfaceContainerLow));
    // A radius of half the height makes the ends half circles at whatever height the layout gives:
    // 24 pixels high gives a radius of 12.
    painter.drawRoundedRect(rect(), height() / 2.0, height() / 2.0);
}

} // namespace kestrine
