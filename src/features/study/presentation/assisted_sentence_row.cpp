/*
 * Builds one sentence row that opens and closes on a click. The clauses and exam points are all
 * created in the constructor, so expanding merely changes their visibility and the icon. A click
 * on the arrow button and a left click on the row itself both end in setExpanded, and the
 * visibility of the details is the sole record of the state.
 */
#include "features/study/presentation/assisted_sentence_row.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_colors.h"
#include "features/study/domain/study_models.h"
#include "shared/widgets/plain_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrine {

namespace {

// Private-use code points, which mean something only in the icon font.
constexpr char16_t kExpandMoreIcon = 0xe5cf;
constexpr char16_t kExpandLessIcon = 0xe5ce;

// Serves both the sentence itself, with its translation below, and each clause, with its type
// below.
QWidget* assistedSentenceTile(const QString& title, const QString& subtitle, QWidget* parent)
{
    const ColorScheme& scheme = ColorScheme::light();
    auto* tile = new QWidget(parent);
    auto* column = new QVBoxLayout(tile);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(2);
    QLabel* titleLabel = plainLabel(title, AppTypography::Role::BodyLarge, scheme.onSurface, tile);
    titleLabel->setObjectName(QStringLiteral("tileTitle"));
    column->addWidget(titleLabel);
    QLabel* subtitleLabel = plainLabel(subtitle, AppTypography::Role::BodyMedium, scheme.onSurfaceVariant, tile);
    subtitleLabel->setObjectName(QStringLiteral("tileSubtitle"));
    column->addWidget(subtitleLabel);
    return tile;
}

} // namespace

AssistedSentenceRow::AssistedSentenceRow(const Json& sentence, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("assistedSentence"));
    setCursor(Qt::PointingHandCursor);
    const ColorScheme& scheme = ColorScheme::light();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    // The stretch of 1 gives the text the spare width, which pushes the arrow to the right edge.
    header->addWidget(
        assistedSentenceTile(analysisText(sentence, "text"), analysisText(sentence, "translation"), this), 1);
    _toggle = new QToolButton(this);
    _toggle->setObjectName(QStringLiteral("sentenceToggle"));
    _toggle->setAutoRaise(true);
    _toggle->setIconSize(QSize(24, 24));
    _toggle->setIcon(
        MaterialIcons::icon({ kExpandMoreIcon, IconStyle::Filled }, AppColors::color(scheme.onSurfaceVariant)));
    connect(_toggle, &QToolButton::clicked, this, [this]() { setExpanded(!isExpanded()); });
    header->addWidget(_toggle, 0, Qt::AlignTop);
    column->addLayout(header);

    _details = new QWidget(this);
    _details->setObjectName(QStringLiteral("sentenceDetails"));
    auto* details = new QVBoxLayout(_details);
    details->setContentsMargins(16, 0, 0, 8);
    details->setSpacing(0);
    const Json* clauses = json::find(sentence, "clauses");
    for (const Json& clause : analysisRows(clauses ? *clauses : Json())) {
        details->addWidget(assistedSentenceTile(analysisText(clause, "text"), analysisText(clause, "type"), _details));
    }
    QLabel* examPoints
        = plainLabel(analysisText(sentence, "examPoints"), AppTypography::Role::BodyMedium, scheme.onSurface, _details);
    examPoints->setObjectName(QStringLiteral("examPoints"));
    details->addWidget(examPoints);
    column->addWidget(_details);
    // Hidden explicitly, since showing the row would otherwise show its children too.
    _details->hide();
}

bool AssistedSentenceRow::isExpanded() const
{
    // isHidden tells whether the details themselves were hidden. isVisible would also be false
    // while the row or the panel around it isn't on screen, so an expanded row would then count as
    // collapsed.
    return !_details->isHidden();
}

void AssistedSentenceRow::setExpanded(bool expanded)
{
    // Visibility and icon change together here, so callers should come through this method and not
    // show the details directly.
    _details->setVisible(expanded);
    _toggle->setIcon(MaterialIcons::icon({ expanded ? kExpandLessIcon : kExpandMoreIcon, IconStyle::Filled },
        AppColors::color(ColorScheme::light().onSurfaceVariant)));
}

void AssistedSentenceRow::mousePressEvent(QMouseEvent* event)
{
    // Accepting the press keeps it from passing on to the parent, so the matching release comes
    // back to this row.
    if (event->button() == Qt::LeftButton) {
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void AssistedSentenceRow::mouseReleaseEvent(QMouseEvent* event)
{
    // Toggles on release, and only with the pointer still inside, so a press can be called off by
    // dragging away. The arrow button handles its own clicks, so one click there doesn't toggle
    // twice.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        setExpanded(!isExpanded());
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace kestrine
