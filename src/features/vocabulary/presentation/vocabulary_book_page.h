#pragma once

#include "core/async/coalesced_call.h"
#include "core/navigation/page_context.h"
#include "core/providers/provider_container.h"
#include "core/session/learner_watcher.h"
#include "features/vocabulary/domain/vocabulary_filter.h"
#include "features/vocabulary/domain/vocabulary_item.h"
#include "features/vocabulary/presentation/vocabulary_action_row.h"
#include "features/vocabulary/presentation/vocabulary_toolbar.h"

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedLayout;

namespace kestrine {

class PageAppBar;
class VocabularyCountsBar;
class VocabularyGridView;
class VocabularyPageControls;
class VocabularyTableView;

// The vocabulary book, the shell's second tab: the toolbar, the counts by status, the words of the
// current page (20 a page) as cards or as a table, and the page controls. The page keeps its filter,
// view mode and page index while it lives; the words and counts come from the vocabulary providers
// and follow every change of the table.
class VocabularyBookPage final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kVocabularyBranch = 1;
    static constexpr int kPageSize = 20;

    explicit VocabularyBookPage(PageContext context, QWidget* parent = nullptr);
    ~VocabularyBookPage() override;
    Q_DISABLE_COPY_MOVE(VocabularyBookPage)

    // ⌈words ÷ 20⌉
    static int pageCount(qsizetype words);
    // The index moved back onto the last page (0 without words).
    static int clampPage(int index, qsizetype words);
    // new → review → mastered → error → new; any other status → review.
    static QString nextStatus(const QString& status);

    const VocabularyFilter& filter() const { return _filter; }
    VocabularyViewMode viewMode() const { return _mode; }
    int pageIndex() const { return _page; }
    // "loading", "failed", "empty" or "words".
    QString bodyState() const;
    // The words on screen, in order.
    const VocabularyList& shownItems() const { return _shown; }

    PageAppBar* appBar() const { return _appBar; }
    QPushButton* graphButton() const { return _graphButton; }
    QPushButton* officialButton() const { return _officialButton; }
    VocabularyToolbar* toolbar() const { return _toolbar; }
    VocabularyCountsBar* countsBar() const { return _counts; }
    VocabularyGridView* gridView() const { return _grid; }
    VocabularyTableView* tableView() const { return _table; }
    VocabularyPageControls* pageControls() const { return _controls; }
    QScrollArea* scrollArea() const { return _scroll; }

signals:
    // An edit of a word (its status, its note, its deletion) has ended, written or not.
    void editEnded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setupAppBar();
    void setupToolbar();
    void setupBody();
    QWidget* setupWords();
    void watchProviders();
    // Listens to the counts of the learner last told.
    void watchStats();
    void scheduleRefresh();
    void refresh();
    void showWords(const VocabularyList& items);
    void applyWidth();

    void setFilter(const VocabularyFilter& filter);
    void applySearch();
    void clearFilters();
    void tapTile(const std::optional<QString>& status);
    void setViewMode(VocabularyViewMode mode);
    void goToPage(int index);
    void returnToTop();

    void cycleStatus(const VocabularyItem& item);
    void act(VocabularyAction action, const VocabularyItem& item);
    void speak(const VocabularyItem& item);
    void openSource(const VocabularyItem& item);
    void openGraph(const VocabularyItem& item);
    static QCoro::Task<> editNote(QPointer<VocabularyBookPage> page, VocabularyItem item);
    static QCoro::Task<> confirmAndDelete(QPointer<VocabularyBookPage> page, VocabularyItem item);

    PageContext _context;
    VocabularyFilter _filter;
    VocabularyViewMode _mode = VocabularyViewMode::Grid;
    int _page = 0;
    VocabularyStats _stats;
    VocabularyList _shown;

    PageAppBar* _appBar = nullptr;
    QPushButton* _graphButton = nullptr;
    QPushButton* _officialButton = nullptr;
    VocabularyToolbar* _toolbar = nullptr;
    QStackedLayout* _body = nullptr;
    QWidget* _loading = nullptr;
    QWidget* _failed = nullptr;
    QWidget* _empty = nullptr;
    QWidget* _words = nullptr;
    VocabularyCountsBar* _counts = nullptr;
    QScrollArea* _scroll = nullptr;
    VocabularyGridView* _grid = nullptr;
    VocabularyTableView* _table = nullptr;
    VocabularyPageControls* _controls = nullptr;

    std::optional<VocabularyFilter> _watched;
    CoalescedCall _refreshCall { this, [this] { refresh(); } };
    ProviderSubscription _listSubscription;
    ProviderSubscription _statsSubscription;
    ProviderSubscription _doubleTapSubscription;
    LearnerWatcher _learner;
};

} // namespace kestrine
