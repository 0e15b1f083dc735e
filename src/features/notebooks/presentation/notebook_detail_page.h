#pragma once

#include "core/async/coalesced_call.h"
#include "core/navigation/page_context.h"
#include "core/providers/provider_container.h"
#include "core/session/learner_watcher.h"
#include "features/notebooks/domain/notebook_entity.h"
#include "features/notebooks/domain/reading_summary.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

class QPushButton;
class QStackedLayout;

namespace kestrine {

class NotebookReadingList;
class PageAppBar;

// One notebook of the learner: its level, size and description, and its documents with reading
// progress and annotation counts. Everything shown comes from watched providers. The page builds
// each of its states once and updates them in place when the data changes.
class NotebookDetailPage final : public QWidget {
    Q_OBJECT
public:
    NotebookDetailPage(QString notebookId, PageContext context, QWidget* parent = nullptr);
    ~NotebookDetailPage() override;
    Q_DISABLE_COPY_MOVE(NotebookDetailPage)

    const QString& notebookId() const { return _notebookId; }
    NotebookReadingList* readingList() const { return _list; }

    // "已读 " percentage: the offset over the length clamped to 0..1, times 100, halves rounded up.
    static int readPercent(const ReadingSummary& summary);
    // "L3 · 2 篇资料 · 5 条批注", with " · 已归档" for an archived notebook.
    static QString summaryLine(const NotebookEntity& notebook, const std::vector<ReadingSummary>& summaries);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void setupStates();
    QWidget* setupNotebookView();
    void setupFloatingButton();
    void watchSession();
    // Listens to the notebooks and the reading list of the learner last told.
    void watchNotebooks();
    void watchReading();
    void scheduleRefresh();
    void refresh();
    void showNotebook(const NotebookEntity& notebook);
    void placeFloatingButton();
    void importInto();
    void openDocument(const QString& documentId);
    void startDelete(const QString& documentId, const QString& title);
    QCoro::Task<> deleteDocument(QString documentId, QString title);
    void startEdit();
    void retryReading();

    QString _notebookId;
    PageContext _context;

    QStackedLayout* _states = nullptr;
    QWidget* _blank = nullptr;
    QWidget* _notebooksFailed = nullptr;
    QWidget* _loading = nullptr;
    QWidget* _missing = nullptr;
    QWidget* _notebookView = nullptr;
    PageAppBar* _appBar = nullptr;
    QStackedLayout* _body = nullptr;
    QWidget* _retry = nullptr;
    QWidget* _readingLoading = nullptr;
    NotebookReadingList* _list = nullptr;
    QPushButton* _floatingButton = nullptr;
    CoalescedCall _refreshCall { this, [this] { refresh(); } };

    std::optional<NotebookEntity> _notebook;
    std::optional<LearnerKey> _notebooksOf;
    LearnerWatcher _learner;
    ProviderSubscription _notebooksSubscription;
    ProviderSubscription _readingSubscription;
};

} // namespace kestrine
