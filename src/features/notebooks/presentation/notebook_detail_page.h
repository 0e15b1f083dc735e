#pragma once

#include "core/navigation/page_context.h"
#include "core/async/async_value.h"
#include "core/providers/provider_container.h"
#include "features/notebooks/domain/notebook_entity.h"
#include "features/reader/domain/reading_summary.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <vector>

class QPushButton;
class QVBoxLayout;

namespace kestrine {

// One notebook of the learner: its level, size and description, and its documents with reading
// progress and annotation counts. Everything shown comes from watched providers.
class NotebookDetailPage final : public QWidget {
    Q_OBJECT
public:
    NotebookDetailPage(QString notebookId, PageContext context, QWidget* parent = nullptr);
    ~NotebookDetailPage() override;
    Q_DISABLE_COPY_MOVE(NotebookDetailPage)

    const QString& notebookId() const { return _notebookId; }

    // "已读 " percentage: the offset over the length clamped to 0..1, times 100, halves rounded up.
    static int readPercent(const ReadingSummary& summary);
    // "L3 · 2 篇资料 · 5 条批注", with " · 已归档" for an archived notebook.
    static QString summaryLine(const NotebookEntity& notebook, const std::vector<ReadingSummary>& summaries);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void watchSession();
    void watchNotebooks(qint64 userId);
    void watchReading();
    void scheduleRender();
    void render();
    QWidget* buildCentered(QWidget* child);
    QWidget* buildNotebookView(const NotebookEntity& notebook);
    QWidget* buildReadingBody(const NotebookEntity& notebook);
    QWidget* buildDocumentCard(const ReadingSummary& summary, QWidget* parent);
    void placeFloatingButton();
    void openDocument(const QString& documentId);
    void startDelete(QString documentId, QString title);
    QCoro::Task<> deleteDocument(QString documentId, QString title);
    void startEdit(NotebookEntity notebook);

    QString _notebookId;
    PageContext _context;
    QVBoxLayout* _layout = nullptr;
    QWidget* _current = nullptr;
    QPushButton* _floatingButton = nullptr;
    bool _renderQueued = false;

    std::optional<qint64> _userId;
    ProviderSubscription _sessionSubscription;
    ProviderSubscription _notebooksSubscription;
    ProviderSubscription _readingSubscription;
};

} // namespace kestrine
