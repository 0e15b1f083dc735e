#pragma once

#include "core/design_system/widgets/app_card.h"
#include "features/notebooks/domain/reading_summary.h"

class QLabel;
class QToolButton;

namespace kestrine {

// One document of the notebook's reading list: its title, how much of it was read and how many
// annotations it has, and a delete button. Clicked anywhere but on the button, it asks to open the
// document. Updated in place when the document's summary changes.
class DocumentCard final : public AppCard {
    Q_OBJECT
public:
    explicit DocumentCard(const ReadingSummary& summary, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(DocumentCard)

    const ReadingSummary& summary() const { return _summary; }
    void setSummary(const ReadingSummary& summary);

Q_SIGNALS:
    void openRequested(const QString& documentId);
    void deleteRequested(const QString& documentId, const QString& title);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void requestDelete();

    ReadingSummary _summary;
    QLabel* _title = nullptr;
    QLabel* _subtitle = nullptr;
};

} // namespace kestrine
