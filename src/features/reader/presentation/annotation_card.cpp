/*
 * Shows one annotation as a clickable card with a bookmark, the selected text, a subtitle and a
 * button for a menu. The constructor builds the row and fills it from the annotation. The card
 * carries out no action itself: a click on it, or a choice in the menu, emits a signal with the
 * annotation for others to act on.
 */
#include "features/reader/presentation/annotation_card.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_typography.h"
#include "features/reader/domain/graded_text.h"
#include "shared/widgets/elided_label.h"
#include "shared/widgets/icon_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrine {

namespace {

const QString kManageTooltip = QStringLiteral("管理批注");
const QString kEditEntry = QStringLiteral("编辑");
const QString kDeleteEntry = QStringLiteral("删除");
const QString kHighlightOnly = QStringLiteral("高亮");

constexpr char16_t kBookmarkIcon = 0xe866;
constexpr char16_t kMoreIcon = 0xe5d4;

} // namespace

AnnotationCard::AnnotationCard(const LearningAnnotation& annotation, QWidget* parent)
    : AppCard(parent)
    , _annotation(annotation)
{
    // The id in the object name lets a particular card be looked up among its siblings.
    setObjectName(QStringLiteral("annotation:") + annotation.id);
    setCursor(Qt::PointingHandCursor);
    const ColorScheme& scheme = ColorScheme::light();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 4, 8);
    row->setSpacing(16);

    auto* bookmark = new QLabel(this);
    bookmark->setObjectName(QStringLiteral("annotationBookmark"));
    // The colour follows the annotation's type through annotationColor, not the colour value
    // stored with the annotation.
    bookmark->setPixmap(
        MaterialIcons::icon({ kBookmarkIcon, IconStyle::Filled }, AppColors::color(annotationColor(annotation.type)))
            .pixmap(24, 24));
    row->addWidget(bookmark, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    _title = new ElidedLabel(2, this);
    _title->setText(annotation.selectedText);
    _title->setObjectName(QStringLiteral("annotationTitle"));
    _title->setFont(AppTypography::font(AppTypography::Role::BodyLarge));
    _title->setColor(AppColors::color(scheme.onSurface));
    texts->addWidget(_title);
    _subtitle = new ElidedLabel(3, this);
    _subtitle->setText(subtitleOf(annotation));
    _subtitle->setObjectName(QStringLiteral("annotationSubtitle"));
    _subtitle->setFont(AppTypography::font(AppTypography::Role::BodyMedium));
    _subtitle->setColor(AppColors::color(scheme.onSurfaceVariant));
    texts->addWidget(_subtitle);
    // The stretch of 1 gives the texts all spare width, which keeps the button at the right edge.
    row->addLayout(texts, 1);

    // The button handles its own left clicks, so opening the menu does not also emit
    // locateRequested.
    _manage = iconButton(kMoreIcon, kManageTooltip, this);
    _manage->setObjectName(QStringLiteral("manageAnnotation"));
    connect(_manage, &QToolButton::clicked, this, &AnnotationCard::openMenu);
    row->addWidget(_manage, 0, Qt::AlignVCenter);
}

QMenu* AnnotationCard::manageMenu()
{
    // Built on first use and then reused; as a child of the card it is destroyed with it.
    if (_menu) {
        return _menu;
    }
    _menu = new QMenu(this);
    QAction* edit = _menu->addAction(kEditEntry);
    edit->setObjectName(QStringLiteral("edit"));
    connect(edit, &QAction::triggered, this, [this]() { Q_EMIT editRequested(_annotation); });
    QAction* remove = _menu->addAction(kDeleteEntry);
    remove->setObjectName(QStringLiteral("delete"));
    connect(remove, &QAction::triggered, this, [this]() { Q_EMIT deleteRequested(_annotation); });
    return _menu;
}

void AnnotationCard::openMenu()
{
    // popup() returns at once, so a choice arrives later through the actions' triggered signals.
    // The menu is placed at the button's lower left corner.
    manageMenu()->popup(_manage->mapToGlobal(QPoint(0, _manage->height())));
}

QString AnnotationCard::subtitleOf(const LearningAnnotation& annotation)
{
    // An annotation without a note shows the highlight label in the note's place, so the separator
    // is always followed by text.
    return annotationLabel(annotation.type) + QStringLiteral(" · ")
        + (annotation.note.isEmpty() ? kHighlightOnly : annotation.note);
}

void AnnotationCard::mousePressEvent(QMouseEvent* event)
{
    // Accepting the press makes Qt deliver the matching release to this card; an ignored press
    // would be offered to the parent widget instead.
    if (event->button() == Qt::LeftButton) {
        event->accept();
        return;
    }
    AppCard::mousePressEvent(event);
}

void AnnotationCard::mouseReleaseEvent(QMouseEvent* event)
{
    // The release must still lie within the card, so dragging off it before letting go cancels the
    // click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        Q_EMIT locateRequested(_annotation);
        event->accept();
        return;
    }
    AppCard::mouseReleaseEvent(event);
}

} // namespace kestrine
