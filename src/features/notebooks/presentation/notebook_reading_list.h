#pragma once

#include "features/notebooks/domain/notebook_entity.h"
#include "features/notebooks/domain/reading_summary.h"

#include <QScrollArea>

#include <vector>

class QLabel;
class QVBoxLayout;

namespace kestrine {

class DocumentCard;

// The scrolling body of the notebook page: the summary line, the description and one card per
// document. A change of the data updates the labels and cards it already has (a document still
// listed keeps its card) and adds or removes only what changed, so the list keeps its place.
class NotebookReadingList final : public QScrollArea {
    Q_OBJECT
public:
    explicit NotebookReadingList(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(NotebookReadingList)

    void setContent(const NotebookEntity& notebook, const std::vector<ReadingSummary>& summaries);
    // The card of a listed document, or null.
    DocumentCard* card(const QString& documentId) const;

Q_SIGNALS:
    void openRequested(const QString& documentId);
    void deleteRequested(const QString& documentId, const QString& title);

private:
    DocumentCard* addCard(const ReadingSummary& summary);

    QWidget* _list = nullptr;
    QVBoxLayout* _column = nullptr;
    QLabel* _summaryLine = nullptr;
    QLabel* _description = nullptr;
    QLabel* _empty = nullptr;
    // In the order shown.
    std::vector<DocumentCard*> _cards;
};

} // namespace kestrine
