/*
 * Shows one notebook by choosing among prebuilt state widgets from what the watched providers
 * hold. Changes in the notebooks or the reading list schedule a refresh, while a change of learner
 * listens anew and refreshes at once. refresh picks the outer state and showNotebook the inner
 * one, so a failing reading list leaves the title and the edit button in place. Deleting and
 * editing run as coroutines that write through repositories, and the page learns of the result
 * from its providers.
 */
#include "features/notebooks/presentation/notebook_detail_page.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/widgets/button_variant.h"
#include "core/design_system/widgets/fill_background.h"
#include "core/navigation/locations.h"
#include "core/navigation/navigator.h"
#include "core/session/account_guard.h"
#include "features/auth/auth_providers.h"
#include "features/documents/document_providers.h"
#include "features/notebooks/notebook_providers.h"
#include "features/notebooks/presentation/notebook_editor.h"
#include "features/notebooks/presentation/notebook_reading_list.h"
#include "features/notebooks/presentation/notebook_text.h"

#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/confirm_delete.h"
#include "shared/widgets/overlay_host.h"
#include "shared/widgets/page_app_bar.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kestrine {

namespace {

const QString kNotebooksFailed = QStringLiteral("笔记本加载失败");
const QString kNotebookMissing = QStringLiteral("笔记本不存在或无权访问");
const QString kEditTooltip = QStringLiteral("编辑笔记本");
const QString kImportLabel = QStringLiteral("导入资料");
const QString kRetryLabel = QStringLiteral("加载失败，重试");
const QString kDeleteQuestion = QStringLiteral("删除“%1”及其批注？");
const QString kDeleteFailed = QStringLiteral("删除失败，请重试");

constexpr char16_t kEditIcon = icons::kEdit;
constexpr char16_t kAddIcon = icons::kAdd;

QWidget* notebookSpinner(QWidget* parent)
{
    return notebookCentered(new BusySpinner(36, 4, AppColors::color(ColorScheme::light().primary)), parent);
}

QWidget* notebookMessage(const QString& text, QWidget* parent)
{
    return notebookCentered(
        notebookTextLabel(text, AppTypography::Role::BodyLarge, ColorScheme::light().onSurface, nullptr), parent);
}

} // namespace

NotebookDetailPage::NotebookDetailPage(QString notebookId, PageContext context, QWidget* parent)
    : QWidget(parent)
    , _notebookId(std::move(notebookId))
    , _context(context)
{
    setObjectName(QStringLiteral("NotebookDetailPage"));
    fillBackground(this, AppColors::color(AppColors::kPageBackground));
    // The order matters: refresh switches between the state widgets, moves the floating button and
    // asks the watcher for the learner, so all three must be set up before it runs.
    setupStates();
    setupFloatingButton();
    watchSession();
    refresh();
}

NotebookDetailPage::~NotebookDetailPage() = default;

int NotebookDetailPage::readPercent(const ReadingSummary& summary)
{
    // Adding 0.5 before floor rounds halves up: a share of 0.125 gives 12.5, then 13. A share of
    // 0.996 already shows 100, so 100 does not prove that the end was reached.
    return int(std::floor(summary.readShare() * 100 + 0.5));
}

QString NotebookDetailPage::summaryLine(const NotebookEntity& notebook, const std::vector<ReadingSummary>& summaries)
{
    qint64 annotations = 0;
    for (const ReadingSummary& summary : summaries) {
        // The count is summed over the given summaries: at level 3, documents with 2, 0 and 3
        // annotations give "L3 · 3 篇资料 · 5 条批注". An empty list gives two zeros.
        annotations += summary.annotationCount;
    }
    QString line = QStringLiteral("L%1 · %2 篇资料 · %3 条批注")
                       .arg(notebook.englishLevel)
                       .arg(summaries.size())
                       .arg(annotations);
    if (notebook.archived) {
        line += QStringLiteral(" · 已归档");
    }
    return line;
}

void NotebookDetailPage::setupStates()
{
    _states = new QStackedLayout(this);
    _states->setContentsMargins(0, 0, 0, 0);
    _blank = new QWidget(this);
    _states->addWidget(_blank);
    _notebooksFailed = notebookMessage(kNotebooksFailed, this);
    _states->addWidget(_notebooksFailed);
    _loading = notebookSpinner(this);
    _states->addWidget(_loading);

    _missing = new QWidget(this);
    auto* missingColumn = new QVBoxLayout(_missing);
    missingColumn->setContentsMargins(0, 0, 0, 0);
    // This state has an app bar of its own, without title or edit action, because the notebook
    // view's bar belongs to a notebook that was found.
    missingColumn->addWidget(new PageAppBar(QString(), _context.navigator, _missing));
    missingColumn->addWidget(notebookMessage(kNotebookMissing, _missing), 1);
    _states->addWidget(_missing);

    _notebookView = setupNotebookView();
    _states->addWidget(_notebookView);
}

QWidget* NotebookDetailPage::setupNotebookView()
{
    auto* view = new QWidget(this);
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _appBar = new PageAppBar(QString(), _context.navigator, view);
    QToolButton* edit = _appBar->addAction(kEditIcon, kEditTooltip);
    edit->setObjectName(QStringLiteral("editNotebookButton"));
    connect(edit, &QToolButton::clicked, this, &NotebookDetailPage::startEdit);
    column->addWidget(_appBar);

    auto* body = new QWidget(view);
    // A second stack below the app bar lets the reading list load, fail and be retried while the
    // notebook's title and edit button stay usable.
    _body = new QStackedLayout(body);
    _body->setContentsMargins(0, 0, 0, 0);
    auto* retry = new QPushButton(kRetryLabel);
    retry->setObjectName(QStringLiteral("retryButton"));
    setButtonVariant(retry, ButtonVariant::Text);
    connect(retry, &QPushButton::clicked, this, &NotebookDetailPage::retryReading);
    _retry = notebookCentered(retry, body);
    _body->addWidget(_retry);
    _readingLoading = notebookSpinner(body);
    _body->addWidget(_readingLoading);
    _list = new NotebookReadingList(body);
    connect(_list, &NotebookReadingList::openRequested, this, &NotebookDetailPage::openDocument);
    connect(_list, &NotebookReadingList::deleteRequested, this, &NotebookDetailPage::startDelete);
    _body->addWidget(_list);
    column->addWidget(body, 1);
    return view;
}

void NotebookDetailPage::setupFloatingButton()
{
    _floatingButton = new QPushButton(kImportLabel, this);
    _floatingButton->setObjectName(QStringLiteral("importButton"));
    _floatingButton->setIcon(MaterialIcons::icon(
        { kAddIcon, IconStyle::Filled }, AppColors::color(ColorScheme::light().onPrimaryContainer)));
    _floatingButton->setMinimumHeight(56);
    _floatingButton->setCursor(Qt::PointingHandCursor);
    setButtonVariant(_floatingButton, ButtonVariant::Tonal);
    connect(_floatingButton, &QPushButton::clicked, this, &NotebookDetailPage::importInto);
    // Hidden until refresh finds the notebook, since importing needs one to import into.
    _floatingButton->hide();
}

void NotebookDetailPage::watchSession()
{
    // Without a container there is nothing to listen to, and refresh then leaves the page on the
    // blank state.
    if (!_context.container) {
        return;
    }
    // The page is the told learner's at once: refresh() reads whose it is from the watcher.
    _learner = LearnerWatcher(*_context.container, this, [this] {
        // Only the reading list is listened to anew here; refresh does the same for the notebooks
        // through watchNotebooks.
        watchReading();
        refresh();
    });
    watchReading();
}

void NotebookDetailPage::watchReading()
{
    // The key joins learner and notebook, so another learner gets a separate list. The container
    // is used unchecked: watchSession, the one caller, has tested it.
    _readingSubscription = _context.container->listen(notebookReadingProvider({ _learner.key(), _notebookId }),
        [this](const auto&, const auto&) { scheduleRefresh(); });
}

void NotebookDetailPage::watchNotebooks()
{
    // Every refresh for a local or account learner comes through here, so an unchanged learner
    // keeps the present subscription instead of listening again.
    if (_notebooksOf && *_notebooksOf == _learner.key()) {
        return;
    }
    _notebooksOf = _learner.key();
    // The listener ignores the values it is handed, because refresh reads the current ones itself.
    // Holding the subscription also keeps this auto-disposed provider alive between those reads.
    _notebooksSubscription = _context.container->listen(
        notebooksProvider(*_notebooksOf), [this](const auto&, const auto&) { scheduleRefresh(); });
}

void NotebookDetailPage::scheduleRefresh()
{
    // Both provider listeners share this one call, so changes that arrive close together need not
    // each rebuild the page.
    _refreshCall.schedule();
}

void NotebookDetailPage::refresh()
{
    QWidget* state = _blank;
    // The notebooks of the learner the watcher told last (the local learner's too), who has some
    // once the session holds a user.
    const Learner learner = _learner.key().learner();
    if (_context.container && (learner.kind() == Learner::Kind::local || learner.kind() == Learner::Kind::account)) {
        // Must come before the read: it sets _notebooksOf, which the next line dereferences, and
        // starts the subscription for that learner.
        watchNotebooks();
        const auto notebooks = _context.container->read(notebooksProvider(*_notebooksOf));
        // An error counts only once loading has ended. While a new attempt runs, the page falls
        // through to the last value if there is one, or else to the spinner.
        if (notebooks.hasError() && !notebooks.isLoading()) {
            state = _notebooksFailed;
        } else if (!notebooks.hasValue()) {
            state = _loading;
        } else {
            const auto& list = notebooks.value();
            const auto found = std::find_if(list.begin(), list.end(),
                [this](const NotebookEntity& notebook) { return notebook.id == _notebookId; });
            // The list holds the learner's live notebooks, so a deleted notebook and one of
            // another owner end in the same message.
            if (found == list.end()) {
                state = _missing;
            } else {
                // The view is filled before it becomes current, so it does not appear with the
                // content of an earlier refresh.
                showNotebook(*found);
                state = _notebookView;
            }
        }
    }
    _states->setCurrentWidget(state);
    _floatingButton->setVisible(state == _notebookView);
    placeFloatingButton();
    // The button is a sibling of the stacked state widgets and overlaps them, so it is raised
    // again after each switch to stay visible and clickable.
    _floatingButton->raise();
}

void NotebookDetailPage::showNotebook(const NotebookEntity& notebook)
{
    // Kept for startEdit, so the editor opens with the notebook as last shown.
    _notebook = notebook;
    _appBar->setTitle(notebook.name);
    // The key must match the one in watchReading; otherwise the page would read a list whose
    // changes it does not hear of.
    const auto reading = _context.container->read(notebookReadingProvider({ _learner.key(), _notebookId }));
    if (reading.hasError() && !reading.isLoading()) {
        _body->setCurrentWidget(_retry);
    } else if (!reading.hasValue()) {
        _body->setCurrentWidget(_readingLoading);
    } else {
        _list->setContent(notebook, reading.value());
        _body->setCurrentWidget(_list);
    }
}

void NotebookDetailPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeFloatingButton();
}

void NotebookDetailPage::placeFloatingButton()
{
    _floatingButton->adjustSize();
    // The width is the hint plus 24, but at least 120: a hint of 90 gives 120, a hint of 130 gives
    // 154. On a page of 800 by 600 the wider button then sits at 630, 528, which leaves 16 to the
    // right and below.
    const QSize size(std::max(_floatingButton->sizeHint().width() + 24, 120), 56);
    _floatingButton->resize(size);
    _floatingButton->move(width() - size.width() - 16, height() - size.height() - 16);
}

void NotebookDetailPage::importInto()
{
    if (_context.navigator) {
        _context.navigator->push(locations::notebook(_notebookId).import());
    }
}

void NotebookDetailPage::openDocument(const QString& documentId)
{
    if (_context.navigator) {
        _context.navigator->push(locations::document(documentId).read());
    }
}

void NotebookDetailPage::startDelete(const QString& documentId, const QString& title)
{
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without
    // being held.
    deleteDocument(documentId, title);
}

QCoro::Task<> NotebookDetailPage::deleteDocument(QString documentId, QString title)
{
    // The page can be destroyed while the dialog or the deletion is awaited. The id and title are
    // the coroutine's own copies, and this pointer shows whether members may still be touched.
    QPointer<NotebookDetailPage> self = this;
    QCoro::Task<bool> asking = confirmDelete(this, kDeleteQuestion.arg(title));
    const bool confirmed = co_await std::move(asking);
    // self is tested first, because _context is a member and must not be read once the page is
    // gone.
    if (!self || !confirmed || !_context.container) {
        co_return;
    }
    auto repository = _context.container->read(documentRepositoryProvider(_learner.key()));
    bool failed = false;
    try {
        QCoro::Task<> deleting = repository->deleteDocument(documentId);
        co_await std::move(deleting);
    } catch (...) {
        // The failure is only noted here, as the page must be checked again before anything is
        // shown on it.
        failed = true;
    }
    // Success needs no step here: the write to documents makes the reading list report again, and
    // that refreshes the page.
    if (!self || !failed) {
        co_return;
    }
    if (OverlayHost* host = _context.overlays ? _context.overlays : OverlayHost::of(this)) {
        host->showSnackBar(kDeleteFailed);
    }
}

void NotebookDetailPage::startEdit()
{
    if (_notebook) {
        editNotebook(this, _context.container, _learner.key(), *_notebook);
    }
}

void NotebookDetailPage::retryReading()
{
    if (_context.container) {
        // The page's own subscription stays in place, so the outcome of the new attempt arrives
        // through scheduleRefresh like any other change.
        _context.container->invalidate(notebookReadingProvider({ _learner.key(), _notebookId }));
    }
}

} // namespace kestrine
