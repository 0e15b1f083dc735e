#include "features/notebooks/presentation/notebook_detail_page.h"

#include "app/app_router.h"
#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_typography.h"
#include "core/design_system/widgets/app_card.h"
#include "core/design_system/widgets/button_variant.h"
#include "features/auth/auth_providers.h"
#include "shared/widgets/busy_spinner.h"
#include "features/documents/document_providers.h"
#include "features/notebooks/notebook_providers.h"
#include "features/notebooks/presentation/notebook_editor.h"
#include "shared/widgets/page_app_bar.h"
#include "features/reader/data/reading_store.h"
#include "shared/widgets/confirm_delete.h"
#include "shared/widgets/overlay_host.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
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
const QString kEmptyNotebook = QStringLiteral("还没有内容，点击“导入资料”开始学习。");
const QString kDeleteTooltip = QStringLiteral("删除资料");
const QString kDeleteFailed = QStringLiteral("删除失败，请重试");

constexpr char16_t kEditIcon = icons::kEdit;
constexpr char16_t kAddIcon = icons::kAdd;
constexpr char16_t kDeleteIcon = icons::kDelete;
constexpr int kListBottomSpace = 100;

QLabel* textLabel(const QString& text, AppTypography::Role role, QRgb color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(AppTypography::font(role));
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, AppColors::color(color));
    label->setPalette(palette);
    return label;
}

// A card that opens its document when clicked anywhere but on its buttons.
class DocumentCard final : public AppCard {
public:
    DocumentCard(std::function<void()> onOpen, QWidget* parent) : AppCard(parent), _onOpen(std::move(onOpen))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            _onOpen();
        }
        AppCard::mouseReleaseEvent(event);
    }

private:
    std::function<void()> _onOpen;
};

} // namespace

NotebookDetailPage::NotebookDetailPage(QString notebookId, PageContext context, QWidget* parent)
    : QWidget(parent), _notebookId(std::move(notebookId)), _context(context)
{
    setObjectName(QStringLiteral("NotebookDetailPage"));
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, AppColors::color(AppColors::kPageBackground));
    setPalette(background);
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);
    watchSession();
    render();
}

NotebookDetailPage::~NotebookDetailPage() = default;

int NotebookDetailPage::readPercent(const ReadingSummary& summary)
{
    return int(std::floor(summary.readShare() * 100 + 0.5));
}

QString NotebookDetailPage::summaryLine(const NotebookEntity& notebook, const std::vector<ReadingSummary>& summaries)
{
    qint64 annotations = 0;
    for (const ReadingSummary& summary : summaries) {
        annotations += summary.annotationCount;
    }
    QString line = QStringLiteral("L%1 · %2 篇资料 · %3 条批注").arg(notebook.englishLevel).arg(summaries.size()).arg(annotations);
    if (notebook.archived) {
        line += QStringLiteral(" · 已归档");
    }
    return line;
}

void NotebookDetailPage::watchSession()
{
    if (!_context.container) {
        return;
    }
    _sessionSubscription = _context.container->listen(
        sessionControllerProvider, [this](const auto&, const auto&) { scheduleRender(); });
    _readingSubscription = _context.container->listen(
        notebookReadingProvider(_notebookId), [this](const auto&, const auto&) { scheduleRender(); });
}

void NotebookDetailPage::watchNotebooks(qint64 userId)
{
    if (_userId == userId) {
        return;
    }
    _userId = userId;
    _notebooksSubscription = _context.container->listen(notebooksProvider(userId), [this](const auto&, const auto&) { scheduleRender(); });
}

void NotebookDetailPage::scheduleRender()
{
    if (_renderQueued) {
        return;
    }
    _renderQueued = true;
    QMetaObject::invokeMethod(this, [this] {
        _renderQueued = false;
        render();
    }, Qt::QueuedConnection);
}

void NotebookDetailPage::render()
{
    QWidget* next = nullptr;
    bool showImport = false;
    const auto session = _context.container ? _context.container->read(sessionControllerProvider).valueOrNull() : std::nullopt;
    if (!session || !session->hasUser()) {
        next = new QWidget(this);
    } else {
        watchNotebooks(session->user->id);
        const auto notebooks = _context.container->read(notebooksProvider(*_userId));
        if (notebooks.hasError() && !notebooks.isLoading()) {
            next = buildCentered(textLabel(kNotebooksFailed, AppTypography::Role::BodyLarge, ColorScheme::light().onSurface, nullptr));
        } else if (!notebooks.hasValue()) {
            next = buildCentered(new BusySpinner(36, 4, AppColors::color(ColorScheme::light().primary)));
        } else {
            const NotebookEntity* found = nullptr;
            for (const NotebookEntity& notebook : notebooks.value()) {
                if (notebook.id == _notebookId) {
                    found = &notebook;
                }
            }
            if (!found) {
                next = new QWidget(this);
                auto* column = new QVBoxLayout(next);
                column->setContentsMargins(0, 0, 0, 0);
                column->addWidget(new PageAppBar(QString(), _context.router, next));
                column->addWidget(buildCentered(textLabel(kNotebookMissing, AppTypography::Role::BodyLarge, ColorScheme::light().onSurface, nullptr)), 1);
            } else {
                next = buildNotebookView(*found);
                showImport = true;
            }
        }
    }
    // A change below (a position saved by the reader, an annotation) rebuilds the list; the learner
    // keeps the place they scrolled to.
    int scrolledTo = 0;
    if (_current) {
        if (auto* area = _current->findChild<QScrollArea*>()) {
            scrolledTo = area->verticalScrollBar()->value();
        }
        _layout->removeWidget(_current);
        _current->deleteLater();
    }
    _current = next;
    _layout->addWidget(_current, 1);
    if (auto* area = _current->findChild<QScrollArea*>(); area && scrolledTo > 0) {
        QScrollBar* bar = area->verticalScrollBar();
        bar->setValue(scrolledTo);
        // Until the new list is laid out its range is too small; the first real range takes it.
        connect(bar, &QScrollBar::rangeChanged, bar, [bar, scrolledTo] { bar->setValue(scrolledTo); },
            Qt::SingleShotConnection);
    }

    if (showImport && !_floatingButton) {
        _floatingButton = new QPushButton(kImportLabel, this);
        _floatingButton->setObjectName(QStringLiteral("importButton"));
        _floatingButton->setIcon(MaterialIcons::icon({ kAddIcon, IconStyle::Filled }, AppColors::color(ColorScheme::light().onPrimaryContainer)));
        _floatingButton->setMinimumHeight(56);
        _floatingButton->setCursor(Qt::PointingHandCursor);
        setButtonVariant(_floatingButton, ButtonVariant::Tonal);
        connect(_floatingButton, &QPushButton::clicked, this, [this] {
            if (_context.router) {
                _context.router->push(QStringLiteral("/notebooks/") + _notebookId + QStringLiteral("/import"));
            }
        });
    }
    if (_floatingButton) {
        _floatingButton->setVisible(showImport);
        placeFloatingButton();
        _floatingButton->raise();
    }
}

QWidget* NotebookDetailPage::buildCentered(QWidget* child)
{
    auto* box = new QWidget(this);
    auto* layout = new QVBoxLayout(box);
    layout->addStretch(1);
    child->setParent(box);
    layout->addWidget(child, 0, Qt::AlignCenter);
    layout->addStretch(1);
    return box;
}

QWidget* NotebookDetailPage::buildNotebookView(const NotebookEntity& notebook)
{
    auto* view = new QWidget(this);
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new PageAppBar(notebook.name, _context.router, view);
    QToolButton* edit = bar->addAction(kEditIcon, kEditTooltip);
    edit->setObjectName(QStringLiteral("editNotebookButton"));
    connect(edit, &QToolButton::clicked, this, [this, notebook] { startEdit(notebook); });
    column->addWidget(bar);
    column->addWidget(buildReadingBody(notebook), 1);
    return view;
}

QWidget* NotebookDetailPage::buildReadingBody(const NotebookEntity& notebook)
{
    const auto reading = _context.container->read(notebookReadingProvider(_notebookId));
    if (reading.hasError() && !reading.isLoading()) {
        auto* retry = new QPushButton(kRetryLabel);
        retry->setObjectName(QStringLiteral("retryButton"));
        setButtonVariant(retry, ButtonVariant::Text);
        connect(retry, &QPushButton::clicked, this, [this] { _context.container->invalidate(notebookReadingProvider(_notebookId)); });
        return buildCentered(retry);
    }
    if (!reading.hasValue()) {
        return buildCentered(new BusySpinner(36, 4, AppColors::color(ColorScheme::light().primary)));
    }
    const ColorScheme& scheme = ColorScheme::light();
    const auto& summaries = reading.value();
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget(scroll);
    list->setObjectName(QStringLiteral("notebookList"));
    list->setAutoFillBackground(true);
    list->setPalette(palette());
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(16, 8, 16, kListBottomSpace);
    column->setSpacing(8);

    auto* line = textLabel(summaryLine(notebook, summaries), AppTypography::Role::TitleMedium, scheme.onSurface, list);
    line->setObjectName(QStringLiteral("summaryLine"));
    column->addWidget(line);
    auto* description = textLabel(notebook.description, AppTypography::Role::BodyMedium, scheme.onSurfaceVariant, list);
    description->setObjectName(QStringLiteral("notebookDescription"));
    description->setMinimumHeight(description->fontMetrics().height());
    column->addWidget(description);
    if (summaries.empty()) {
        auto* empty = textLabel(kEmptyNotebook, AppTypography::Role::BodyMedium, scheme.onSurfaceVariant, list);
        empty->setObjectName(QStringLiteral("emptyNotebook"));
        column->addWidget(empty);
    }
    for (const ReadingSummary& summary : summaries) {
        column->addWidget(buildDocumentCard(summary, list));
    }
    column->addStretch(1);
    scroll->setWidget(list);
    return scroll;
}

QWidget* NotebookDetailPage::buildDocumentCard(const ReadingSummary& summary, QWidget* parent)
{
    const ColorScheme& scheme = ColorScheme::light();
    const QString id = summary.id;
    auto* card = new DocumentCard([this, id] { openDocument(id); }, parent);
    card->setObjectName(QStringLiteral("document:") + summary.id);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 12, 8, 12);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(4);
    auto* title = textLabel(summary.title, AppTypography::Role::TitleMedium, scheme.onSurface, card);
    title->setObjectName(QStringLiteral("documentTitle"));
    texts->addWidget(title);
    auto* subtitle = textLabel(QStringLiteral("已读 %1% · %2 条批注").arg(readPercent(summary)).arg(summary.annotationCount),
        AppTypography::Role::BodyMedium, scheme.onSurfaceVariant, card);
    subtitle->setObjectName(QStringLiteral("documentSubtitle"));
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);

    auto* remove = new QToolButton(card);
    remove->setObjectName(QStringLiteral("deleteDocumentButton"));
    remove->setAutoRaise(true);
    remove->setIconSize(QSize(24, 24));
    remove->setFixedSize(40, 40);
    remove->setIcon(MaterialIcons::icon({ kDeleteIcon, IconStyle::Filled }, AppColors::color(scheme.onSurfaceVariant)));
    remove->setToolTip(kDeleteTooltip);
    const QString documentTitle = summary.title;
    connect(remove, &QToolButton::clicked, this, [this, id, documentTitle] { startDelete(id, documentTitle); });
    row->addWidget(remove);
    return card;
}

void NotebookDetailPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeFloatingButton();
}

void NotebookDetailPage::placeFloatingButton()
{
    if (!_floatingButton) {
        return;
    }
    _floatingButton->adjustSize();
    const QSize size(std::max(_floatingButton->sizeHint().width() + 24, 120), 56);
    _floatingButton->resize(size);
    _floatingButton->move(width() - size.width() - 16, height() - size.height() - 16);
}

void NotebookDetailPage::openDocument(const QString& documentId)
{
    if (_context.router) {
        _context.router->push(QStringLiteral("/documents/") + documentId + QStringLiteral("/read"));
    }
}

void NotebookDetailPage::startDelete(QString documentId, QString title)
{
    deleteDocument(std::move(documentId), std::move(title));
}

QCoro::Task<> NotebookDetailPage::deleteDocument(QString documentId, QString title)
{
    QPointer<NotebookDetailPage> self = this;
    const QString message = QStringLiteral("删除“") + title + QStringLiteral("”及其批注？");
    const bool confirmed = co_await confirmDelete(this, message);
    if (!self || !confirmed || !_context.container) {
        co_return;
    }
    auto repository = _context.container->read(documentRepositoryProvider);
    bool failed = false;
    try {
        co_await repository->deleteDocument(documentId);
    } catch (...) {
        failed = true;
    }
    if (!self || !failed) {
        co_return;
    }
    if (OverlayHost* host = _context.overlays ? _context.overlays : OverlayHost::of(this)) {
        host->showSnackBar(kDeleteFailed);
    }
}

void NotebookDetailPage::startEdit(NotebookEntity notebook)
{
    editNotebook(this, _context.container, std::move(notebook));
}

} // namespace kestrine
