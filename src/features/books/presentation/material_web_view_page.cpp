/*
 * Shows a material's address in an embedded browser and imports the page on view as a note. The
 * view's signals set _loading, _progress and _error, and updateState turns these into what is
 * visible, so a handler changes the fields first and calls it last. An import is a chain of
 * coroutines: the sheet, the service's import, a local reading if that fails, then a dialog with
 * the outcome. The page may be destroyed, or closed for another learner, while one of them waits,
 * so they test a QPointer to the page before using its members again, and a ticket tells whether
 * the import was given up.
 */
#include "features/books/presentation/material_web_view_page.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_typography.h"
#include "core/design_system/widgets/button_variant.h"
#include "core/errors/error_text.h"
#include "core/navigation/locations.h"
#include "core/navigation/navigator.h"
#include "core/platform/platform_providers.h"
#include "core/providers/provider_container.h"
#include "core/text/text_util.h"
#include "features/books/data/web_note_import.h"
#include "features/books/presentation/material_web_import_progress.h"
#include "features/books/presentation/material_web_import_sheet.h"
#include "features/books/presentation/material_web_loading_cover.h"
#include "shared/web/web_page_view.h"
#include "shared/web/web_view_providers.h"
#include "shared/widgets/alert_dialog.h"
#include "shared/widgets/icon_button.h"
#include "shared/widgets/linear_progress_bar.h"
#include "shared/widgets/overlay_host.h"
#include "shared/widgets/page_app_bar.h"
#include "shared/widgets/styled_label.h"

#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrine {

namespace {

const QString kWebPageInvalidUrl = QStringLiteral("无效的网址链接");
const QString kWebPageNoEngine = QStringLiteral("无法加载网页浏览组件");
const QString kWebPageLoadFailed = QStringLiteral("网页加载失败，请检查网络后重试");
const QString kWebPageHttpFailed = QStringLiteral("网站返回了错误（HTTP %1），网页无法打开");
const QString kWebPageCopied = QStringLiteral("网址已复制到剪贴板");
const QString kWebPageBack = QStringLiteral("后退");
const QString kWebPageForward = QStringLiteral("前进");
const QString kWebPageReload = QStringLiteral("刷新");
const QString kWebPageImport = QStringLiteral("导入");
const QString kWebPageCopyUrl = QStringLiteral("复制网址");
const QString kWebPageMore = QStringLiteral("更多");
const QString kWebPageRetry = QStringLiteral("重试");
const QString kWebPageImportFailedTitle = QStringLiteral("导入失败");
const QString kWebPageImportFailedOther = QStringLiteral("网页抓取失败，请稍后重试或检查网址是否可访问。");
const QString kWebPageOk = QStringLiteral("确定");
const QString kWebPageImportedTitle = QStringLiteral("导入成功");
const QString kWebPageImportedText
    = QStringLiteral("「%1」已保存为本地笔记，可前往全部笔记查看。\n\n图片将引用远程地址，联网状态下可正常显示。");
const QString kWebPageStay = QStringLiteral("留在当前页");
const QString kWebPageOpenNotes = QStringLiteral("查看笔记库");
const QString kWebPageLearnerChanged = QStringLiteral("登录的账号已切换，这份资料已关闭");

constexpr char16_t kWebPageBackIcon = 0xe5cb; // chevron_left
constexpr char16_t kWebPageForwardIcon = 0xe5cc; // chevron_right
constexpr char16_t kWebPageReloadIcon = 0xe5d5; // refresh
constexpr char16_t kWebPageMoreIcon = 0xe5d4; // more_vert
constexpr char16_t kWebPageUploadIcon = 0xe2c6; // file_upload
constexpr char16_t kWebPageOfflineIcon = 0xe648; // signal_wifi_off
constexpr int kWebPageProgressHeight = 3;
constexpr int kWebPageImportHeight = 32;
constexpr std::chrono::milliseconds kWebPageCopiedFor { 2000 };

} // namespace

MaterialWebViewPage::MaterialWebViewPage(LearningMaterial material, const PageContext& context, QWidget* parent)
    : QWidget(parent)
    , _material(std::move(material))
    , _context(context)
{
    setObjectName(QStringLiteral("materialWebViewPage"));
    if (_context.container) {
        _learner = LearnerWatcher(*_context.container, this, [this] { learnerChanged(); });
    }
    // The order matters: setupBar installs the layout that setupBody adds to, createView puts the
    // view into the grid made by setupBody, and updateState needs all of these widgets.
    setupBar();
    setupBody();
    _initialUrl = normalizeUrl(_material.url.isEmpty() ? _material.originalFileUrl : _material.url);
    // _loading starts out true and is otherwise cleared by the view's signals. Without a view none
    // will come, so it is cleared here, or the progress bar would stay.
    if (_initialUrl.isEmpty()) {
        _loading = false;
        _error = kWebPageInvalidUrl;
    } else {
        createView();
    }
    updateState();
}

// Closing is final: nothing sets _closed back, and the coroutines read it after waiting to keep
// their results off the screen.
void MaterialWebViewPage::learnerChanged()
{
    if (_closed) {
        return;
    }
    _closed = true;
    // Only the dialog goes. The import's ticket is not cancelled, so the import can still finish
    // for the learner it was started for.
    closeProgressDialog();
    if (_view) {
        // deleteLater leaves the view alive until control is back in the event loop, so it is
        // hidden at once. The null pointer then turns the handlers for back, forward, reload and
        // retry into no-ops.
        _view->hide();
        _view->deleteLater();
        _view = nullptr;
    }
    // currentUrl falls back to this address when there is no view, so it has to be emptied as
    // well.
    _initialUrl.clear();
    _bar->titleLabel()->clear();
    for (QWidget* action : _actions) {
        action->setEnabled(false);
    }
    _loading = false;
    _error = kWebPageLearnerChanged;
    updateState();
}

MaterialWebViewPage::~MaterialWebViewPage()
{
    // An import still running finds the page gone and shows nothing more; its progress dialog must
    // not stay behind.
    closeProgressDialog();
}

// QUrl only judges the text; the text itself is returned, so the address is not re-encoded. A bare
// host name with a path parses as a valid URL with an empty scheme and gets the prefix. Blank text
// stays empty, which the constructor reports as an invalid address instead of loading a prefix
// alone.
QString MaterialWebViewPage::normalizeUrl(const QString& address)
{
    const QString trimmed = text::trim(address);
    if (trimmed.isEmpty()) {
        return trimmed;
    }
    const QUrl url(trimmed);
    if (!url.isValid() || url.scheme().isEmpty()) {
        return QStringLiteral("https://") + trimmed;
    }
    return trimmed;
}

void MaterialWebViewPage::setupBar()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _bar = new PageAppBar(_material.name, _context.navigator, this);
    // A long name gives way to the buttons on a narrow window.
    _bar->titleLabel()->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _bar->titleLabel()->setMinimumWidth(0);
    QToolButton* back = _bar->addAction(kWebPageBackIcon, kWebPageBack);
    back->setObjectName(QStringLiteral("webBack"));
    QToolButton* forward = _bar->addAction(kWebPageForwardIcon, kWebPageForward);
    forward->setObjectName(QStringLiteral("webForward"));
    QToolButton* reload = _bar->addAction(kWebPageReloadIcon, kWebPageReload);
    reload->setObjectName(QStringLiteral("webReload"));
    connect(back, &QToolButton::clicked, this, [this] {
        // The buttons stay enabled when the address was invalid or no engine was found, so each
        // handler has to ask whether there is a view.
        if (_view) {
            _view->back();
        }
    });
    connect(forward, &QToolButton::clicked, this, [this] {
        if (_view) {
            _view->forward();
        }
    });
    // learnerChanged disables what is listed in _actions; a button added to the bar must be put
    // there too if it is to stop working for the next learner.
    _actions = { back, forward, reload };
    connect(reload, &QToolButton::clicked, this, [this] {
        if (_view) {
            _view->reload();
        }
    });

    auto* import = new QPushButton(kWebPageImport);
    import->setObjectName(QStringLiteral("webImport"));
    import->setIcon(MaterialIcons::icon(
        { kWebPageUploadIcon, IconStyle::Filled }, QColor::fromRgba(ColorScheme::light().onPrimary)));
    import->setIconSize(QSize(16, 16));
    import->setFixedHeight(kWebPageImportHeight);
    setButtonVariant(import, ButtonVariant::Filled);
    _bar->addWidget(import);
    _actions.push_back(import);
    // The returned task is dropped. A QCoro task starts at once and runs on without its Task
    // object, so the coroutine itself has to notice that the page is gone.
    connect(import, &QPushButton::clicked, this, [this] { showImportSheet(); });

    auto* menu = new QMenu(this);
    QAction* copy = menu->addAction(kWebPageCopyUrl);
    copy->setData(QStringLiteral("copy"));
    connect(copy, &QAction::triggered, this, &MaterialWebViewPage::copyUrl);
    QToolButton* more = iconMenuButton(kWebPageMoreIcon, kWebPageMore, menu, _bar);
    more->setObjectName(QStringLiteral("webMore"));
    _actions.push_back(more);
    _bar->addWidget(more);
    column->addWidget(_bar);

    _progressBar = new LinearProgressBar(
        QColor::fromRgba(AppColors::kBrand), QColor::fromRgba(ColorScheme::light().surfaceContainerHighest), this);
    _progressBar->setObjectName(QStringLiteral("webProgress"));
    _progressBar->setFixedHeight(kWebPageProgressHeight);
    column->addWidget(_progressBar);
}

// The error view, the cover and later the web view share one grid cell. They lie on top of each
// other, and visibility and stacking order decide which one is seen.
void MaterialWebViewPage::setupBody()
{
    auto* body = new QWidget(this);
    _body = new QGridLayout(body);
    _body->setContentsMargins(0, 0, 0, 0);

    _errorView = new QWidget(body);
    _errorView->setObjectName(QStringLiteral("webError"));
    auto* errorColumn = new QVBoxLayout(_errorView);
    errorColumn->addStretch(1);
    QLabel* icon = styledLabel(
        QString(QChar(kWebPageOfflineIcon)), AppTypography::Role::BodyMedium, AppColors::kIcon, _errorView);
    icon->setFont(MaterialIcons::font(IconStyle::Filled, 48));
    errorColumn->addWidget(icon, 0, Qt::AlignHCenter);
    _errorLabel = styledLabel(QString(), AppTypography::Role::BodyMedium, AppColors::kIcon, _errorView);
    _errorLabel->setObjectName(QStringLiteral("webErrorText"));
    errorColumn->addWidget(_errorLabel, 0, Qt::AlignHCenter);
    _retry = new QPushButton(kWebPageRetry, _errorView);
    _retry->setObjectName(QStringLiteral("webRetry"));
    setButtonVariant(_retry, ButtonVariant::Filled);
    errorColumn->addWidget(_retry, 0, Qt::AlignHCenter);
    errorColumn->addStretch(1);
    connect(_retry, &QPushButton::clicked, this, &MaterialWebViewPage::retry);
    _body->addWidget(_errorView, 0, 0);

    _cover = new MaterialWebLoadingCover(body);
    _body->addWidget(_cover, 0, 0);
    // The cast holds because setupBar has installed a QVBoxLayout; the stretch gives the body all
    // the height that the two bars leave.
    static_cast<QVBoxLayout*>(layout())->addWidget(body, 1);
}

void MaterialWebViewPage::createView()
{
    const WebPageViewFactory factory = _context.container ? _context.container->read(webPageViewFactoryProvider)
                                                          : WebPageViewFactory(createEngineWebPageView);
    // The view keeps what the site sets for the learner the page is theirs.
    _view = factory ? factory(_body->parentWidget(), _learner.key().learner().ownerId()) : nullptr;
    // An empty factory and one that returns null both end here.
    if (!_view) {
        _loading = false;
        _error = kWebPageNoEngine;
        return;
    }
    _view->setObjectName(QStringLiteral("webView"));
    _body->addWidget(_view, 0, 0);
    // The view was added after the cover and would otherwise lie above it.
    _cover->raise();
    // The signals are connected before load() is called, so that not even a start reported from
    // within that call is missed.
    connect(_view, &WebPageView::loadStarted, this, &MaterialWebViewPage::onLoadStarted);
    connect(_view, &WebPageView::loadProgress, this, &MaterialWebViewPage::onLoadProgress);
    connect(_view, &WebPageView::loadFinished, this, &MaterialWebViewPage::onLoadFinished);
    connect(_view, &WebPageView::externalLinkRequested, this, &MaterialWebViewPage::openExternally);
    _view->load(QUrl(_initialUrl));
}

// Derives the whole display from the fields and can be called at any time after setup, with or
// without a view.
void MaterialWebViewPage::updateState()
{
    _errorView->setVisible(_error.has_value());
    _errorLabel->setText(_error.value_or(QString()));
    _retry->setEnabled(_view != nullptr);
    if (_view) {
        _view->setVisible(!_error);
    }
    // An error wins over the cover, so its text is not hidden while _loading is set.
    const bool covered = _loading && !_error;
    _cover->setVisible(covered);
    _cover->setProgress(_progress);
    if (covered) {
        _cover->raise();
    }
    _progressBar->setVisible(_loading);
    // The bar takes a fraction: 45 percent becomes 0.45.
    _progressBar->setValue(_progress / 100.0);
}

// Clears the error first, so the view is visible again before it reloads. The cover comes back
// when onLoadStarted sets _loading.
void MaterialWebViewPage::retry()
{
    if (!_view) {
        return;
    }
    _error.reset();
    updateState();
    _view->reload();
}

void MaterialWebViewPage::onLoadStarted()
{
    _loading = true;
    // Back to 0, so the cover begins with its spinner and not with the full ring the last load
    // left at 100.
    _progress = 0;
    updateState();
}

void MaterialWebViewPage::onLoadProgress(int percent)
{
    _progress = qBound(0, percent, 100);
    updateState();
}

void MaterialWebViewPage::onLoadFinished(bool ok)
{
    _loading = false;
    _progress = 100;
    if (!ok) {
        // The site answered with a failure: the network worked, and the learner is told what it said.
        const int status = _view ? _view->failedHttpStatus() : 0;
        // A status of 404 is put into the text about the site's answer; 0 gives the text about the
        // network.
        _error = status > 0 ? kWebPageHttpFailed.arg(status) : kWebPageLoadFailed;
    }
    updateState();
}

// Hands a link to the system only if it is http or https and names a host. Other schemes, such as
// file, are dropped without a message.
void MaterialWebViewPage::openExternally(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if ((scheme != u"http" && scheme != u"https") || url.host().isEmpty() || !_context.container) {
        return;
    }
    if (auto launcher = _context.container->read(urlLauncherProvider)) {
        launcher->open(url);
    }
}

// After the learner has followed links this is the page they are on, so copying and importing act
// on that one, not on the material's address.
QString MaterialWebViewPage::currentUrl() const
{
    if (!_view) {
        return _initialUrl;
    }
    const QUrl url = _view->url();
    return url.isEmpty() || !url.isValid() ? _initialUrl : url.toString();
}

void MaterialWebViewPage::copyUrl()
{
    if (_closed) {
        return;
    }
    // The clipboard is set before a host is looked for: without one the copy still works and only
    // the notice is left out.
    QGuiApplication::clipboard()->setText(currentUrl());
    if (OverlayHost* host = _context.overlays ? _context.overlays : OverlayHost::of(this)) {
        SnackBarOptions options;
        options.duration = kWebPageCopiedFor;
        host->showSnackBar(kWebPageCopied, options);
    }
}

QCoro::Task<> MaterialWebViewPage::showImportSheet()
{
    QPointer<MaterialWebViewPage> self(this);
    QPointer<OverlayHost> host = _context.overlays ? _context.overlays : OverlayHost::of(this);
    if (!host || _closed) {
        co_return;
    }
    auto showing = host->showBottomSheetFor<int>(new MaterialWebImportSheet(currentUrl()));
    const std::optional<int> choice = co_await std::move(showing);
    // self is tested first, because reading _closed is only allowed while the page exists. An
    // empty choice means that the sheet ended without a result, and nothing is done.
    if (!self || !choice || _closed) {
        co_return;
    }
    if (*choice == MaterialWebImportSheet::kCopyAddress) {
        copyUrl();
    } else if (*choice == MaterialWebImportSheet::kImport) {
        auto importing = doImport();
        co_await std::move(importing);
    }
}

// Without an overlay host no dialog appears, _progressDialog stays null and the import runs all
// the same.
void MaterialWebViewPage::showProgressDialog()
{
    OverlayHost* host = _context.overlays ? _context.overlays : OverlayHost::of(this);
    if (!host) {
        return;
    }
    auto* content = new MaterialWebImportProgress();
    _progressDialog = content;
    connect(content, &MaterialWebImportProgress::cancelRequested, this, &MaterialWebViewPage::cancelImport);
    // Closed by the page itself, or given up with its "取消"; no second import starts meanwhile.
    host->showDialog(content, DialogOptions { .barrierDismissible = false });
}

// Does not interrupt the coroutine: the ticket goes stale, and the import finds that out when it
// next asks. isImporting() therefore stays true until the coroutine has come back and counted
// itself out.
void MaterialWebViewPage::cancelImport()
{
    _imports.cancelAll();
    closeProgressDialog();
}

// Can be called repeatedly: the pointer is null once the dialog is closed or its widget destroyed,
// and the call then does nothing.
void MaterialWebViewPage::closeProgressDialog()
{
    if (_progressDialog) {
        OverlayHost::close(_progressDialog);
        _progressDialog = nullptr;
    }
}

// Tries the service first and falls back to doLocalImport. _runningImports goes up once here and
// comes down once on each way out while the page exists, in this method or, after the fallback, in
// doLocalImport.
QCoro::Task<> MaterialWebViewPage::doImport()
{
    QPointer<MaterialWebViewPage> self(this);
    // The address is read once and handed on to the fallback, so both attempts import the same
    // page even if the view moves on meanwhile.
    const QString address = currentUrl();
    const QPointer<ProviderContainer> container(_context.container);
    if (!container || _closed) {
        co_return;
    }
    // The import is for the learner the page was opened for, to its end.
    const AccountGuard account = _learner.key().guard();
    const LoadSequence::Ticket ticket = _imports.next();
    ++_runningImports;
    showProgressDialog();
    // co_await is not allowed inside a catch block, so the exception is kept here and dealt with
    // after the try.
    std::exception_ptr failure;
    std::optional<WebNoteImport> imported;
    try {
        // The callback captures a copy of the ticket and not the page, as it may be asked after
        // the page is gone.
        auto importing = importWebPageFromService(
            container, account, address, _material.name, [ticket] { return ticket.isCurrent(); });
        imported = co_await std::move(importing);
    } catch (...) {
        failure = std::current_exception();
    }
    // The counter went with the page, and the destructor has closed the dialog, so there is
    // nothing left to tidy up.
    if (!self) {
        co_return;
    }
    if (!ticket.isCurrent() || _closed) {
        // Given up, or its learner has left: nothing of it is shown to the next one.
        --_runningImports;
        co_return;
    }
    // The progress dialog goes before the next one opens; the fallback shows a new one of its own.
    closeProgressDialog();
    if (failure && AccountGuard::isAccountGone(failure)) {
        // Its learner has gone: nothing is stored for them, and reading the page here would not
        // change that.
        --_runningImports;
        co_await showImportError(failure);
    } else if (failure) {
        // Whatever else went wrong with the service, the page is read here instead.
        auto reading = doLocalImport(address, ticket, account);
        // The count is not taken down here, so isImporting() stays true through both attempts.
        // Passing on the same ticket lets a cancel during the second attempt work as in the first.
        co_await std::move(reading);
    } else {
        // Counted down before the dialog is awaited: the import is over while its message is still
        // open, and the page may be gone when that closes.
        --_runningImports;
        if (imported) {
            co_await showLocalImportSuccess(imported->title);
        }
    }
}

// Expects that doImport has already counted this import. The parameters are taken by value because
// a coroutine keeps its own copies while it waits, whereas a reference could outlive what it
// refers to.
QCoro::Task<> MaterialWebViewPage::doLocalImport(QString address, LoadSequence::Ticket ticket, AccountGuard account)
{
    QPointer<MaterialWebViewPage> self(this);
    const QPointer<ProviderContainer> container(_context.container);
    showProgressDialog();
    std::exception_ptr failure;
    std::optional<WebNoteImport> imported;
    try {
        auto importing = importWebPageLocally(
            container, account, address, _material.name, [ticket] { return ticket.isCurrent(); });
        imported = co_await std::move(importing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    // Placed before the test of the ticket, so that a given-up import is counted out as well.
    --_runningImports;
    if (!ticket.isCurrent() || _closed) {
        co_return;
    }
    closeProgressDialog();
    if (failure) {
        co_await showImportError(failure);
    } else if (imported) {
        co_await showLocalImportSuccess(imported->title);
    }
}

// Rethrows the failure only to sort it: a std::exception supplies its own text, and for anything
// else the general message stays.
QCoro::Task<> MaterialWebViewPage::showImportError(std::exception_ptr failure)
{
    QString message = kWebPageImportFailedOther;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception&) {
        message = kestrine::errorText(failure);
        // Removes the first such prefix, which is 11 characters long: "Exception: timed out" is
        // shown as "timed out".
        const qsizetype at = message.indexOf(QLatin1String("Exception: "));
        if (at >= 0) {
            message.remove(at, 11);
        }
    } catch (...) {
    }
    QPointer<OverlayHost> host = _context.overlays ? _context.overlays : OverlayHost::of(this);
    if (!host) {
        co_return;
    }
    auto showing = showAlertDialog(
        *host, kWebPageImportFailedTitle, message, { AlertAction { kWebPageOk, ButtonVariant::Text, true } });
    // Nothing of the page is used after this wait, so no QPointer to it is needed here.
    co_await std::move(showing);
}

// Reports the success of both ways of importing, the service's as well as the local one.
QCoro::Task<> MaterialWebViewPage::showLocalImportSuccess(QString title)
{
    QPointer<MaterialWebViewPage> self(this);
    QPointer<OverlayHost> host = _context.overlays ? _context.overlays : OverlayHost::of(this);
    if (!host) {
        co_return;
    }
    auto showing = showAlertDialog(*host, kWebPageImportedTitle, kWebPageImportedText.arg(title),
        { AlertAction { kWebPageStay, ButtonVariant::Text, false },
            AlertAction { kWebPageOpenNotes, ButtonVariant::Filled, true } });
    const std::optional<std::any> answer = co_await std::move(showing);
    // The pointer form of any_cast gives null for a value that is not a bool, where the other form
    // would throw. A dialog closed without an answer also gives null, and the learner stays on the
    // page.
    const bool* openNotes = answer ? std::any_cast<bool>(&*answer) : nullptr;
    if (self && openNotes && *openNotes && self->_context.navigator) {
        self->_context.navigator->go(locations::notes());
    }
}

} // namespace kestrine
