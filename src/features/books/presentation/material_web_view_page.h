#pragma once

#include "core/async/load_sequence.h"
#include "core/navigation/page_context.h"
#include "core/session/account_guard.h"
#include "core/session/learner_watcher.h"
#include "features/books/domain/learning_material.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <vector>

class QGridLayout;
class QLabel;
class QPushButton;
class QToolButton;

namespace kestrine {

class LinearProgressBar;
class PageAppBar;
class WebPageView;
class MaterialWebLoadingCover;

// A learning material with a web address, shown in the embedded browser, with the import of the
// page into the notes library as a note: the service's crawl first, the page's own article
// extraction when that fails.
//
// The page is the learner's it was opened for: it imports as theirs, and when another learner uses
// the application it closes its view (and with it the address, the page and its history) and says
// so; an import still running finishes as the first learner's, shown to nobody after.
class MaterialWebViewPage final : public QWidget {
    Q_OBJECT
public:
    MaterialWebViewPage(LearningMaterial material, const PageContext& context, QWidget* parent = nullptr);
    ~MaterialWebViewPage() override;
    Q_DISABLE_COPY_MOVE(MaterialWebViewPage)

    // Trimmed; "https://" is put before a text without a scheme.
    static QString normalizeUrl(const QString& address);

    // The address shown: the view's, else the one the page opened with.
    QString currentUrl() const;
    bool isLoading() const { return _loading; }
    const std::optional<QString>& errorText() const { return _error; }
    int progress() const { return _progress; }
    WebPageView* webView() const { return _view; }

    void copyUrl();
    QCoro::Task<> showImportSheet();
    QCoro::Task<> doImport();
    // Gives the running import up: its progress dialog closes at once, and the import writes
    // nothing from then on.
    void cancelImport();
    // Whether an import is still under way, a given-up one included.
    bool isImporting() const { return _runningImports > 0; }
    // Closed for another learner.
    bool isClosed() const { return _closed; }

private:
    // Another learner uses the application: nothing of the page stays for them.
    void learnerChanged();
    void setupBar();
    void setupBody();
    void createView();
    void updateState();
    void retry();
    void onLoadStarted();
    void onLoadProgress(int percent);
    void onLoadFinished(bool ok);
    void openExternally(const QUrl& url);
    void showProgressDialog();
    void closeProgressDialog();
    QCoro::Task<> doLocalImport(QString address, LoadSequence::Ticket ticket, AccountGuard account);
    QCoro::Task<> showImportError(std::exception_ptr failure);
    QCoro::Task<> showLocalImportSuccess(QString title);

    LearningMaterial _material;
    PageContext _context;
    QString _initialUrl;
    bool _loading = true;
    std::optional<QString> _error;
    int _progress = 0;
    PageAppBar* _bar = nullptr;
    LinearProgressBar* _progressBar = nullptr;
    QGridLayout* _body = nullptr;
    QWidget* _errorView = nullptr;
    QLabel* _errorLabel = nullptr;
    QPushButton* _retry = nullptr;
    MaterialWebLoadingCover* _cover = nullptr;
    WebPageView* _view = nullptr;
    std::vector<QWidget*> _actions;
    LearnerWatcher _learner;
    bool _closed = false;
    QPointer<QWidget> _progressDialog;
    // One ticket per import; a cancel makes the running one's ticket stale.
    LoadSequence _imports;
    int _runningImports = 0;
};

} // namespace kestrine
