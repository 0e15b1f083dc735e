/*
 * Builds a single-column scroll area and keeps it in step with a notebook and its documents. The
 * constructor lays out three labels above a trailing stretch; setContent then refreshes their text
 * and reconciles the cards by document id: reuse, create, remove, then place. Cards report open
 * and delete requests through signals that this widget passes on, so it changes no data itself.
 * _cards and the layout must agree on the order, since the next setContent starts from _cards.
 */
#include "features/notebooks/presentation/notebook_reading_list.h"

#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/widgets/fill_background.h"
#include "features/notebooks/presentation/document_card.h"
#include "features/notebooks/presentation/notebook_detail_page.h"
#include "features/notebooks/presentation/notebook_text.h"

#include <QLabel>
#include <QVBoxLayout>

#include <map>

namespace kestrine {

namespace {
const QString kReadingListEmpty = QStringLiteral("还没有内容，点击“导入资料”开始学习。");
constexpr int kReadingListBottomSpace = 100;
// The summary line, the description and the empty notice come before the cards.
constexpr int kFirstCardIndex = 3;
} // namespace

NotebookReadingList::NotebookReadingList(QWidget* parent)
    : QScrollArea(parent)
{
    const ColorScheme& scheme = ColorScheme::light();
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _list = new QWidget(this);
    _list->setObjectName(QStringLiteral("notebookList"));
    fillBackground(_list, AppColors::color(AppColors::kPageBackground));
    _column = new QVBoxLayout(_list);
    _column->setContentsMargins(16, 8, 16, kReadingListBottomSpace);
    _column->setSpacing(8);

    _summaryLine = notebookTextLabel(QString(), AppTypography::Role::TitleMedium, scheme.onSurface, _list);
    _summaryLine->setObjectName(QStringLiteral("summaryLine"));
    _column->addWidget(_summaryLine);
    _description = notebookTextLabel(QString(), AppTypography::Role::BodyMedium, scheme.onSurfaceVariant, _list);
    _description->setObjectName(QStringLiteral("notebookDescription"));
    // One line of text is reserved, so an empty description doesn't collapse the gap above the
    // cards.
    _description->setMinimumHeight(_description->fontMetrics().height());
    _column->addWidget(_description);
    _empty = notebookTextLabel(kReadingListEmpty, AppTypography::Role::BodyMedium, scheme.onSurfaceVariant, _list);
    _empty->setObjectName(QStringLiteral("emptyNotebook"));
    _empty->hide();
    _column->addWidget(_empty);
    // The stretch stays behind the cards and takes the spare height, so a short list sits at the
    // top.
    _column->addStretch(1);
    setWidget(_list);
}

void NotebookReadingList::setContent(const NotebookEntity& notebook, const std::vector<ReadingSummary>& summaries)
{
    _summaryLine->setText(NotebookDetailPage::summaryLine(notebook, summaries));
    _description->setText(notebook.description);
    _empty->setVisible(summaries.empty());

    std::map<QString, DocumentCard*> previous;
    for (DocumentCard* card : _cards) {
        previous.emplace(card->summary().id, card);
    }
    std::vector<DocumentCard*> next;
    next.reserve(summaries.size());
    for (const ReadingSummary& summary : summaries) {
        const auto kept = previous.find(summary.id);
        if (kept == previous.end()) {
            next.push_back(addCard(summary));
            continue;
        }
        DocumentCard* card = kept->second;
        // Taking the match out leaves only dropped documents in the map for the removal loop
        // below; a repeated id finds nothing the second time and gets a card of its own.
        previous.erase(kept);
        if (!(card->summary() == summary)) {
            card->setSummary(summary);
        }
        next.push_back(card);
    }
    for (const auto& [id, card] : previous) {
        _column->removeWidget(card);
        card->hide();
        // Deletion waits for the event loop, so a card whose own signal led here isn't destroyed
        // while still emitting.
        card->deleteLater();
    }
    // Dropped cards must be out of the layout before positions are compared. With A, B, C at 3, 4,
    // 5 and a new order C, A: removing B puts C at 4, C moves to 3, and A is then already at 4. A
    // new card has index -1 and is only inserted.
    for (size_t i = 0; i < next.size(); ++i) {
        const int wanted = kFirstCardIndex + int(i);
        const int at = _column->indexOf(next[i]);
        if (at == wanted) {
            continue;
        }
        if (at >= 0) {
            _column->removeWidget(next[i]);
        }
        _column->insertWidget(wanted, next[i]);
    }
    _cards = std::move(next);
}

DocumentCard* NotebookReadingList::card(const QString& documentId) const
{
    for (DocumentCard* card : _cards) {
        if (card->summary().id == documentId) {
            return card;
        }
    }
    return nullptr;
}

DocumentCard* NotebookReadingList::addCard(const ReadingSummary& summary)
{
    // The card belongs to _list but has no place in the layout until setContent inserts it.
    auto* card = new DocumentCard(summary, _list);
    connect(card, &DocumentCard::openRequested, this, &NotebookReadingList::openRequested);
    connect(card, &DocumentCard::deleteRequested, this, &NotebookReadingList::deleteRequested);
    return card;
}

} // namespace kestrine
