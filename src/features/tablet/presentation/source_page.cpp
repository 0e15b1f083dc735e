// The source page viewer's widgets and how they follow the document, its page rows and the picture.
#include "features/tablet/presentation/source_page.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_colors.h"
#include "core/navigation/navigator.h"
#include "features/documents/document_providers.h"
#include "features/study/study_providers.h"
#include "features/tablet/presentation/pan_zoom_image_view.h"
#include "features/tablet/presentation/tablet_style.h"
#include "features/tablet/tablet_providers.h"
#include "shared/pdf/pdf_viewer.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/flow_layout.h"
#include "shared/widgets/overlay_host.h"
#include "shared/widgets/page_app_bar.h"

#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrine {

namespace {

const QString kSourceTitle = QStringLiteral("原稿对照");
const QString kSourceFailed = QStringLiteral("原稿加载失败");
const QString kSourceMissing = QStringLiteral("资料不存在或无权访问");
const QString kSourceSnapshotNotice = QStringLiteral("此资料保留了导入文本快照，未包含可还原的页面原稿。");
const QString kSourceSnapshotFailed = QStringLiteral("快照加载失败，请返回重试");
const QString kSourceEnsureFailed = QStringLiteral("原稿加载失败，请返回重试");
const QString kSourcePrevious = QStringLiteral("上一原稿");
const QString kSourceNext = QStringLiteral("下一原稿");
const QString kSourceOriginal = QStringLiteral("未裁切原图");
const QString kSourceBackToText = QStringLiteral("回到对应正文");
const QString kSourceBind = QStringLiteral("将选区关联到此页");
const QString kSourceBound = QStringLiteral("已建立当前选区与此页的关联");
const QString kSourceBindFailed = QStringLiteral("关联失败，请返回重新选择正文");
const QString kSourceUnmapped = QStringLiteral("未建立可靠映射或正文已变更；可手动关联，不自动猜测位置。");
const QString kSourceMapped = QStringLiteral("页级映射");
const QString kSourceManual = QStringLiteral("（手动确认）");
const QString kSourceIndependent = QStringLiteral(" · 原稿与正文均可独立查看");
const QString kSourceUnavailable = QStringLiteral("原稿文件不可用，请检查本机存储");
const QString kSourceUndecodable = QStringLiteral("图像无法解码");
// The image page zooms between half and six times its fitted size.
constexpr double kSourceMinZoom = 0.5;
constexpr double kSourceMaxZoom = 6.0;

// Plain text format makes any markup in the string show as typed instead of being rendered; QLabel
// would otherwise guess the format from the content.
QLabel* sourceLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QWidget* sourceSpinner(QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(new BusySpinner(40, 4, AppColors::color(ColorScheme::light().primary), box), 0, Qt::AlignCenter);
    return box;
}

} // namespace

// Builds every view up front as a layer of _stack; refresh() later only picks the layer and fills
// it. The widgets must exist before the first refresh(), which writes to them.
SourceViewPage::SourceViewPage(PageContext context, QString documentId, std::optional<QString> quote,
    std::optional<qint64> offset, QWidget* parent)
    : QWidget(parent)
    , _context(context)
    , _documentId(std::move(documentId))
    , _quote(std::move(quote))
    , _offset(offset)
{
    setObjectName(QStringLiteral("sourceViewPage"));
    if (_context.container) {
        // The source read is the learner's the page was told of last.
        _learner = LearnerWatcher(*_context.container, this, [this] {
            // The subscriptions move to the new learner key first, so that refresh() reads the
            // same providers the page now listens to.
            watchPages();
            refresh();
        });
    }
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        QStringLiteral("#sourceViewPage { background: %1; }").arg(AppColors::color(AppColors::kPageBackground).name()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new PageAppBar(kSourceTitle, _context.navigator, this));
    auto* body = new QWidget(this);
    _stack = new QStackedLayout(body);
    _loading = sourceSpinner(body);
    _stack->addWidget(_loading);
    _message = sourceLabel(QString(), body);
    _message->setAlignment(Qt::AlignCenter);
    _stack->addWidget(_message);

    auto* scroll = new QScrollArea(body);
    // Lets the snapshot take the width of the scroll area, so its labels wrap and the text scrolls
    // vertically.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* snapshot = new QWidget(scroll);
    auto* snapshotColumn = new QVBoxLayout(snapshot);
    snapshotColumn->setContentsMargins(24, 24, 24, 24);
    snapshotColumn->setSpacing(12);
    _snapshotHeading = sourceLabel(QString(), snapshot);
    snapshotColumn->addWidget(_snapshotHeading);
    _snapshotBody = sourceLabel(QString(), snapshot);
    _snapshotBody->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    snapshotColumn->addWidget(_snapshotBody);
    snapshotColumn->addStretch(1);
    scroll->setWidget(snapshot);
    _snapshotView = scroll;
    _stack->addWidget(scroll);

    _pageView = new QWidget(body);
    setupPageView(_pageView);
    _stack->addWidget(_pageView);
    column->addWidget(body, 1);

    if (_context.container) {
        watchPages();
    }
    refresh();
    // Queued, so start() runs from the event loop once the constructor has returned, and whoever
    // made the page can connect to started() before it is emitted.
    QMetaObject::invokeMethod(
        this, [this] { start(); }, Qt::QueuedConnection);
}

SourceViewPage::~SourceViewPage() = default;

// Replaces both held subscriptions with ones for the learner key last told. It needs a container,
// which both callers check or imply. A change in either provider leads to a full refresh(), as
// what is shown depends on the two together.
void SourceViewPage::watchPages()
{
    _documentSubscription = _context.container->listen(
        learningDocumentProvider({ _learner.key(), _documentId }), [this](const auto&, const auto&) { refresh(); });
    _pagesSubscription = _context.container->listen(
        sourcePagesProvider({ _learner.key(), _documentId }), [this](const auto&, const auto&) { refresh(); });
}

void SourceViewPage::setupPageView(QWidget* parent)
{
    auto* column = new QVBoxLayout(parent);
    column->setContentsMargins(16, 8, 16, 8);
    column->setSpacing(8);
    // The controls wrap onto a second line in a narrow window.
    auto* controlsRow = new QWidget(parent);
    auto* controls = new FlowLayout(controlsRow, 8, 8);
    controls->setContentsMargins(0, 0, 0, 0);
    const QColor iconColour = AppColors::color(ColorScheme::light().onSurfaceVariant);
    _previous = new QToolButton(parent);
    _previous->setIcon(MaterialIcons::icon(MaterialIcon { tablet_style::kChevronLeftGlyph }, iconColour));
    _previous->setToolTip(kSourcePrevious);
    _previous->setAutoRaise(true);
    connect(_previous, &QToolButton::clicked, this, [this] { step(-1); });
    controls->addWidget(_previous);
    _pageLabel = sourceLabel(QString(), parent);
    _pageLabel->setWordWrap(false);
    controls->addWidget(_pageLabel);
    _next = new QToolButton(parent);
    _next->setIcon(MaterialIcons::icon(MaterialIcon { tablet_style::kChevronRightGlyph }, iconColour));
    _next->setToolTip(kSourceNext);
    _next->setAutoRaise(true);
    connect(_next, &QToolButton::clicked, this, [this] { step(1); });
    controls->addWidget(_next);
    _original = new QPushButton(kSourceOriginal, parent);
    _original->setCheckable(true);
    // The choice is kept in _showOriginal rather than read from the button, because showRows()
    // sets the button from it.
    connect(_original, &QPushButton::toggled, this, [this](bool on) {
        _showOriginal = on;
        refresh();
    });
    controls->addWidget(_original);
    _backToText = new QPushButton(kSourceBackToText, parent);
    _backToText->setFlat(true);
    connect(_backToText, &QPushButton::clicked, this, [this] {
        // _passage is the offset found by the latest showRows(); it is handed to whoever opened
        // this page as the answer of the navigation.
        if (_passage && _context.navigator) {
            _context.navigator->pop(*_passage);
        }
    });
    controls->addWidget(_backToText);
    _bind = new QPushButton(kSourceBind, parent);
    _bind->setFlat(true);
    // Without a quote there is nothing to link to a page; bind() checks the same condition again.
    _bind->setVisible(_quote && !_quote->isEmpty());
    connect(_bind, &QPushButton::clicked, this, [this] { bind(); });
    controls->addWidget(_bind);
    // Each line of the flow starts at the top; the text takes the buttons' height to sit centred.
    _pageLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    _pageLabel->setMinimumHeight(_original->sizeHint().height());
    column->addWidget(controlsRow);
    _mapping = sourceLabel(QString(), parent);
    column->addWidget(_mapping);

    auto* pictureArea = new QWidget(parent);
    _picture = new QStackedLayout(pictureArea);
    _pictureLoading = sourceSpinner(pictureArea);
    _picture->addWidget(_pictureLoading);
    _pictureMessage = sourceLabel(QString(), pictureArea);
    _pictureMessage->setAlignment(Qt::AlignCenter);
    _picture->addWidget(_pictureMessage);
    _image = new PanZoomImageView(kSourceMinZoom, kSourceMaxZoom, pictureArea);
    _picture->addWidget(_image);
    _pdfArea = new QWidget(pictureArea);
    auto* pdfBox = new QVBoxLayout(_pdfArea);
    pdfBox->setContentsMargins(0, 0, 0, 0);
    _picture->addWidget(_pdfArea);
    column->addWidget(pictureArea, 1);
}

// Loads the text snapshot and then has the repository ensure the PDF, one after the other. A
// failure in either step is caught and recorded in a member for refresh() to show, so a failed
// snapshot does not keep the second step from running. started() is emitted after both, whether
// they succeeded or not, but not when there is no container or the page is gone.
QCoro::Task<> SourceViewPage::start()
{
    if (!_context.container) {
        co_return;
    }
    // The page can be destroyed while a co_await is pending. QPointer then turns null, so it is
    // tested after each wait before any member is touched.
    QPointer<SourceViewPage> self(this);
    try {
        auto study = _context.container->read(studyRepositoryProvider(_learner.key()));
        QCoro::Task<QString> reading = study->originalText(_documentId);
        const QString text = co_await std::move(reading);
        if (self) {
            _snapshot = text;
        }
    } catch (...) {
        if (self) {
            _snapshotFailed = true;
        }
    }
    if (!self) {
        co_return;
    }
    // Shows the snapshot, or its failure, without waiting for the PDF step.
    refresh();
    try {
        std::shared_ptr<TabletRepository> repository
            = _context.container->read(tabletRepositoryProvider(_learner.key()));
        QCoro::Task<> ensuring = repository->ensurePdf(_documentId);
        co_await std::move(ensuring);
    } catch (...) {
        if (self) {
            // Appears as the heading above the snapshot, so it is seen only while the document has
            // no page rows.
            _error = kSourceEnsureFailed;
        }
    }
    if (!self) {
        co_return;
    }
    refresh();
    Q_EMIT started();
}

// Derives the state from the visible layer instead of a separate flag, so the two cannot disagree.
QString SourceViewPage::state() const
{
    QWidget* current = _stack->currentWidget();
    if (current == _loading) {
        return QStringLiteral("loading");
    }
    if (current == _snapshotView) {
        return QStringLiteral("snapshot");
    }
    if (current == _pageView) {
        return QStringLiteral("pages");
    }
    // Failed and missing share one label and are told apart by its text, so kSourceFailed must
    // stay different from kSourceMissing.
    return _message->text() == kSourceFailed ? QStringLiteral("failed") : QStringLiteral("missing");
}

// Chooses the layer from the current provider values, testing in order: failed rows, rows without
// a value, no document, no rows, and last the page view. It can be called at any time after
// construction, and repeated calls with the same values lead to the same layer.
void SourceViewPage::refresh()
{
    if (!_context.container) {
        return;
    }
    const auto rows = _context.container->read(sourcePagesProvider({ _learner.key(), _documentId }));
    const auto document = _context.container->read(learningDocumentProvider({ _learner.key(), _documentId }));
    const std::optional<LearningDocument> known
        = document.hasValue() ? document.value() : std::optional<LearningDocument>();
    // An error that comes with a reload under way is not shown as a failure: rows with a value
    // stay in use, and rows without one show the spinner.
    if (rows.hasError() && !rows.isLoading()) {
        _message->setText(kSourceFailed);
        _stack->setCurrentWidget(_message);
    } else if (!rows.hasValue()) {
        _stack->setCurrentWidget(_loading);
    } else if (!known) {
        _message->setText(kSourceMissing);
        _stack->setCurrentWidget(_message);
    } else if (rows.value().empty()) {
        _snapshotHeading->setText(_error.value_or(kSourceSnapshotNotice));
        // A failed load wins over the text; until the text arrives the body is blank.
        _snapshotBody->setText(_snapshotFailed ? kSourceSnapshotFailed : _snapshot.value_or(QString()));
        _stack->setCurrentWidget(_snapshotView);
    } else {
        showRows(rows.value(), known);
        _stack->setCurrentWidget(_pageView);
    }
}

// Gives the offset in the document's present content where the row's transcript lies, or nothing
// when it cannot be placed. The last argument tells resolveAnchor whether the row was recorded
// against the content version the document has now.
std::optional<qint64> SourceViewPage::passageOf(
    const SourcePage& row, const std::optional<LearningDocument>& document) const
{
    if (!document) {
        return std::nullopt;
    }
    return resolveAnchor(
        document->content, row.transcript, row.startOffset, row.contentVersion == document->contentVersion);
}

// Settles which row is shown, then updates the controls and, if needed, the picture. The first
// call picks the row from the offset the page was opened with; later calls follow the shown row by
// its id. The rows must not be empty, since the clamp and the indexing below need at least one;
// refresh() sends an empty list to the snapshot instead.
void SourceViewPage::showRows(const std::vector<SourcePage>& rows, const std::optional<LearningDocument>& document)
{
    // step(), bind() and refreshPicture() work on this copy between refreshes, with _index
    // pointing into it.
    _rows = rows;
    if (!_positioned) {
        _positioned = true;
        if (_offset) {
            for (size_t i = 0; i < rows.size(); ++i) {
                const std::optional<qint64> at = passageOf(rows[i], document);
                // The range is half open: a transcript of 50 characters found at 100 covers
                // offsets 100 to 149, and 150 belongs to whatever follows. The first match wins,
                // and without one _index stays as it was.
                if (at && *at <= *_offset && *_offset < *at + rows[i].transcript.size()) {
                    _index = int(i);
                    break;
                }
            }
        }
        _pdfPage = int(rows[size_t(_index)].pageNumber);
    } else {
        // Finding the row by id keeps the learner on it when rows are added or removed before it:
        // a row at index 2 that moves to 3 is still the one shown.
        const auto shown
            = std::find_if(rows.begin(), rows.end(), [this](const SourcePage& each) { return each.id == _shownRowId; });
        if (shown != rows.end()) {
            _index = int(shown - rows.begin());
        }
    }
    // If the shown row is gone, the old index is kept as far as the list allows: index 4 in a list
    // that shrinks to 3 rows becomes 2.
    _index = std::clamp(_index, 0, int(rows.size()) - 1);
    const SourcePage& row = rows[size_t(_index)];
    if (!_shownRowId.isEmpty() && row.id != _shownRowId) {
        // The row shown before is gone: the one in its place opens at its own page.
        _pdfPage = int(row.pageNumber);
    }
    _shownRowId = row.id;
    // A row without an original falls back to its ordinary asset even while _showOriginal is on,
    // so the choice survives stepping past such a row.
    const QString key = _showOriginal && row.originalAssetKey ? *row.originalAssetKey : row.assetKey;
    const bool isPdf = key.endsWith(QStringLiteral(".pdf"));
    _passage = passageOf(row, document);

    _previous->setEnabled(_index > 0);
    _next->setEnabled(_index + 1 < int(rows.size()));
    QString page = QStringLiteral("原稿 ") + QString::number(row.pageNumber) + QStringLiteral(" 页");
    if (isPdf) {
        page += QStringLiteral(" · PDF 当前 ") + QString::number(_pdfPage) + QStringLiteral(" 页");
    }
    _pageLabel->setText(page);
    _original->setVisible(row.originalAssetKey.has_value());
    {
        // Blocked so that setChecked() cannot emit toggled and call refresh() again from the
        // middle of this method.
        const QSignalBlocker blocker(_original);
        _original->setChecked(_showOriginal);
    }
    // The passage belongs to the row's own page. In a PDF row for page 5, turning to page 6
    // disables the button, and turning back enables it again.
    _backToText->setEnabled(_passage && (!isPdf || _pdfPage == row.pageNumber));
    if (!_passage) {
        _mapping->setText(kSourceUnmapped);
    } else {
        _mapping->setText(kSourceMapped + (row.mappingKind == QStringLiteral("manual") ? kSourceManual : QString())
            + kSourceIndependent);
    }
    // Both are compared because two rows may point at the same PDF but open at different pages.
    // When neither has changed, as after a page turn, the picture is left alone and the viewer
    // keeps its place.
    if (key != _pictureKey || row.id != _pictureRowId) {
        // Set before showPicture(), which goes straight on to refreshPicture(), where this flag
        // decides how the bytes are read.
        _pictureIsPdf = isPdf;
        _pictureRowId = row.id;
        showPicture(key);
    }
}

// Drops the subscription and viewer of the previous picture, then listens for the bytes of the new
// key. _pdf must be null at the end of the teardown, as refreshPicture() takes a non-null one to
// mean that the viewer is already open.
void SourceViewPage::showPicture(const QString& key)
{
    _pictureKey = key;
    _pictureSubscription = ProviderSubscription();
    if (_pdf) {
        // The viewer of the row before says nothing more about pages.
        _pdf->onCurrentPageChanged(nullptr, {});
        _pdf->onStatusChanged(nullptr, {});
        _pdf->widget()->hide();
        // Deletion waits for the event loop, since this code may be running inside a callback from
        // that very viewer; hide() takes it off the screen at once.
        _pdf->widget()->deleteLater();
        _pdf = nullptr;
    }
    _pictureSubscription = _context.container->listen(
        assetBytesProvider({ _learner.key(), key }), [this](const auto&, const auto&) { refreshPicture(); });
    // Shows what the provider holds now, so that bytes already loaded do not have to wait for a
    // change.
    refreshPicture();
}

// Shows the current bytes as an image or a PDF, or else the spinner or a message. It runs once for
// each new picture and again whenever the bytes provider reports a change.
void SourceViewPage::refreshPicture()
{
    const auto bytes = _context.container->read(assetBytesProvider({ _learner.key(), _pictureKey }));
    if (bytes.hasError() && !bytes.isLoading()) {
        _pictureMessage->setText(kSourceUnavailable);
        _picture->setCurrentWidget(_pictureMessage);
        return;
    }
    if (!bytes.hasValue()) {
        _picture->setCurrentWidget(_pictureLoading);
        return;
    }
    if (!_pictureIsPdf) {
        const QImage image = QImage::fromData(bytes.value());
        if (image.isNull()) {
            _pictureMessage->setText(kSourceUndecodable);
            _picture->setCurrentWidget(_pictureMessage);
            return;
        }
        // setImage() also puts the zoom back to 1, so each new picture starts fitted.
        _image->setImage(image);
        _picture->setCurrentWidget(_image);
        return;
    }
    // Later changes in the provider keep the open viewer, and with it the page the learner has
    // reached.
    if (_pdf) {
        return;
    }
    // A viewer made anew for each row, opened at the row's page.
    _pdf = createPdfViewer(bytes.value(), {}, _pdfArea);
    if (!_pdf) {
        _pictureMessage->setText(kSourceUnavailable);
        _picture->setCurrentWidget(_pictureMessage);
        return;
    }
    _pdfArea->layout()->addWidget(_pdf->widget());
    // Row page numbers count from 1 and the viewer's from 0, so page 5 opens at index 4; max()
    // keeps a page number of 0 from giving -1.
    const int startPage = std::max(0, int(_rows[size_t(_index)].pageNumber) - 1);
    PdfViewer* viewer = _pdf;
    const auto openAtStart = [viewer, startPage](PdfViewer::Status status) {
        // The page count is tested once the viewer is ready, and a row that names a page beyond
        // the end leaves the viewer where it is.
        if (status == PdfViewer::Status::Ready && startPage < viewer->pageCount()) {
            viewer->jumpToPage(startPage);
        }
    };
    // The viewer itself is the handler's context: it never outlives the viewer.
    _pdf->onStatusChanged(_pdf->widget(), openAtStart);
    // The viewer may have become ready before the handler was set, so its present status is
    // handled once by hand.
    openAtStart(_pdf->status());
    // Adds 1 to turn the viewer's index into the numbering used by _pdfPage and the rows.
    _pdf->onCurrentPageChanged(this, [this](int page) { pdfPageChanged(page + 1); });
    _picture->setCurrentWidget(_pdfArea);
}

// Takes a page counted from 1. The refresh() updates the page label and the button back to the
// text, which both depend on _pdfPage.
void SourceViewPage::pdfPageChanged(int page)
{
    if (page == _pdfPage) {
        return;
    }
    _pdfPage = page;
    refresh();
}

void SourceViewPage::step(int delta)
{
    const int next = _index + delta;
    if (next < 0 || next >= int(_rows.size())) {
        return;
    }
    _index = next;
    // The id has to move together with _index: showRows() looks the row up by _shownRowId and
    // would otherwise go back to the old one. With the id already changed, it does not reset
    // _pdfPage either, so that is done here.
    _shownRowId = _rows[size_t(next)].id;
    _pdfPage = int(_rows[size_t(next)].pageNumber);
    refresh();
}

// Links the quote to the page on show and reports the outcome through bindEnded() and, where there
// is an overlay host, a snack bar. The early returns emit nothing.
QCoro::Task<> SourceViewPage::bind()
{
    if (!_context.container || !_quote || _quote->isEmpty() || _rows.empty()) {
        co_return;
    }
    QPointer<SourceViewPage> self(this);
    // A copy, because a refresh during the wait below can replace _rows.
    const SourcePage row = _rows[size_t(_index)];
    // In a PDF the learner may have turned away from the row's page, so the page now on view is
    // the one linked; an image has just the row's own.
    const qint64 page = _pictureIsPdf ? _pdfPage : row.pageNumber;
    bool bound = true;
    try {
        std::shared_ptr<TabletRepository> repository
            = _context.container->read(tabletRepositoryProvider(_learner.key()));
        QCoro::Task<> binding = repository->bindPage(row, page, *_quote, _offset.value_or(0));
        co_await std::move(binding);
    } catch (...) {
        bound = false;
    }
    if (!self) {
        co_return;
    }
    if (_context.overlays) {
        _context.overlays->showSnackBar(bound ? kSourceBound : kSourceBindFailed);
    }
    Q_EMIT bindEnded(bound);
}

QString SourceViewPage::pageText() const
{
    return _pageLabel->text();
}

QString SourceViewPage::mappingText() const
{
    return _mapping->text();
}

QString SourceViewPage::snapshotHeading() const
{
    return _snapshotHeading->text();
}

QString SourceViewPage::snapshotText() const
{
    return _snapshotBody->text();
}

// Works like state(), but for the picture area; the two messages share one label, so their texts
// must stay different.
QString SourceViewPage::pictureState() const
{
    QWidget* current = _picture->currentWidget();
    if (current == _pictureLoading) {
        return QStringLiteral("loading");
    }
    if (current == _image) {
        return QStringLiteral("image");
    }
    if (current == _pdfArea) {
        return QStringLiteral("pdf");
    }
    return _pictureMessage->text() == kSourceUndecodable ? QStringLiteral("undecodable")
                                                         : QStringLiteral("unavailable");
}

} // namespace kestrine
