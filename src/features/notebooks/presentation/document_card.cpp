/*
 * Shows one document as a clickable row and turns mouse input into signals that carry its id. The
 * constructor builds the labels and the button once, and setSummary fills them, both at first and
 * on later updates. The stored summary is what the signals report, so they follow the latest
 * update.
 */
#include "features/notebooks/presentation/document_card.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_colors.h"
#include "features/notebooks/presentation/notebook_detail_page.h"
#include "features/notebooks/presentation/notebook_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrine {

namespace {
const QString kDocumentDeleteTooltip = QStringLiteral("删除资料");
const QString kDocumentSubtitle = QStringLiteral("已读 %1% · %2 条批注");
constexpr char16_t kDocumentDeleteIcon = icons::kDelete;
} // namespace

DocumentCard::DocumentCard(const ReadingSummary& summary, QWidget* parent)
    : AppCard(parent)
{
    const ColorScheme& scheme = ColorScheme::light();
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 8, 12);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(4);
    _title = notebookTextLabel(QString(), AppTypography::Role::TitleMedium, scheme.onSurface, this);
    _title->setObjectName(QStringLiteral("documentTitle"));
    texts->addWidget(_title);
    _subtitle = notebookTextLabel(QString(), AppTypography::Role::BodyMedium, scheme.onSurfaceVariant, this);
    _subtitle->setObjectName(QStringLiteral("documentSubtitle"));
    texts->addWidget(_subtitle);
    // The stretch gives the texts the spare width, which keeps the delete button at the right
    // edge.
    row->addLayout(texts, 1);

    auto* remove = new QToolButton(this);
    remove->setObjectName(QStringLiteral("deleteDocumentButton"));
    remove->setAutoRaise(true);
    remove->setIconSize(QSize(24, 24));
    remove->setFixedSize(40, 40);
    remove->setIcon(
        MaterialIcons::icon({ kDocumentDeleteIcon, IconStyle::Filled }, AppColors::color(scheme.onSurfaceVariant)));
    remove->setToolTip(kDocumentDeleteTooltip);
    connect(remove, &QToolButton::clicked, this, &DocumentCard::requestDelete);
    row->addWidget(remove);
    // Comes last because setSummary writes to both labels, which must exist by then.
    setSummary(summary);
}

void DocumentCard::setSummary(const ReadingSummary& summary)
{
    _summary = summary;
    // The object name follows the document id, so a card given another document is also found
    // under a new name.
    setObjectName(QStringLiteral("document:") + summary.id);
    _title->setText(summary.title);
    // The first arg fills %1 and the second %2: an offset of 250 in a length of 1000 with 3
    // annotations gives "已读 25% · 3 条批注".
    _subtitle->setText(kDocumentSubtitle.arg(NotebookDetailPage::readPercent(summary)).arg(summary.annotationCount));
}

void DocumentCard::mouseReleaseEvent(QMouseEvent* event)
{
    // A press that is dragged off the card and released outside opens nothing, since the release
    // position is tested against the card's own rectangle.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        Q_EMIT openRequested(_summary.id);
    }
    // The base handler runs after the signal, so a directly connected slot must not delete the
    // card; deleteLater would be the way to remove it there.
    AppCard::mouseReleaseEvent(event);
}

void DocumentCard::requestDelete()
{
    Q_EMIT deleteRequested(_summary.id, _summary.title);
}

} // namespace kestrine
