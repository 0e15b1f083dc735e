/*
 * Shows a PDF held in memory in a QPdfView and translates the document's states and signals into
 * those of PdfViewer. Queries read straight through to the document or the page navigator. Each of
 * the two signals has one handler, whose connection is kept so that a new registration replaces it
 * and the destructor can cut it first.
 */
#include "qt_pdf_viewer.h"

#include <QBuffer>
#include <QPdfDocument>
#include <QPdfPageNavigator>

namespace kestrine {

namespace {

PdfViewer::Status statusOf(QPdfDocument::Status status)
{
    switch (status) {
    case QPdfDocument::Status::Ready:
        return PdfViewer::Status::Ready;
    case QPdfDocument::Status::Error:
        return PdfViewer::Status::Failed;
    case QPdfDocument::Status::Null:
    case QPdfDocument::Status::Loading:
    case QPdfDocument::Status::Unloading:
        break;
    }
    // A document that is empty or closing also counts as loading, so Failed comes from Error
    // alone.
    return PdfViewer::Status::Loading;
}

} // namespace

QtPdfViewer::QtPdfViewer(const QByteArray& bytes, bool fitToWidth, QWidget* parent)
    : QPdfView(parent)
{
    auto* buffer = new QBuffer(this);
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    _document = new QPdfDocument(this);
    // The document reads from the device without owning it, so the buffer becomes its child and
    // lasts as long as it does.
    buffer->setParent(_document);
    // No handler can be registered yet, so state changes during this call are seen only through
    // status().
    _document->load(buffer);
    setPageMode(QPdfView::PageMode::MultiPage);
    if (fitToWidth) {
        setZoomMode(QPdfView::ZoomMode::FitToWidth);
    }
    setDocument(_document);
}

QtPdfViewer::~QtPdfViewer()
{
    // Nothing is heard of the document while it goes, and it goes while the view still stands: the
    // document says it closes, which the view would hear half-destroyed.
    disconnect(_statusHandler);
    disconnect(_pageHandler);
    setDocument(nullptr);
    // Deleting a child takes it off its parent's list, so the base class does not delete it again.
    delete _document;
}

PdfViewer::Status QtPdfViewer::status() const
{
    return statusOf(_document->status());
}

int QtPdfViewer::pageCount() const
{
    return _document->pageCount();
}

int QtPdfViewer::currentPage() const
{
    return pageNavigator()->currentPage();
}

void QtPdfViewer::jumpToPage(int page)
{
    // A zoom of 0 keeps the current one; pages count from 0.
    pageNavigator()->jump(page, QPointF(), 0);
}

void QtPdfViewer::onStatusChanged(QObject* context, std::function<void(Status)> handler)
{
    // A null context or an empty handler therefore just removes the previous one.
    disconnect(_statusHandler);
    if (context && handler) {
        // Several document states map to Loading, so the handler may hear it twice in a row.
        _statusHandler = connect(_document, &QPdfDocument::statusChanged, context,
            [handler = std::move(handler)](QPdfDocument::Status status) { handler(statusOf(status)); });
    }
}

void QtPdfViewer::onCurrentPageChanged(QObject* context, std::function<void(int page)> handler)
{
    disconnect(_pageHandler);
    if (context && handler) {
        _pageHandler = connect(pageNavigator(), &QPdfPageNavigator::currentPageChanged, context, std::move(handler));
    }
}

} // namespace kestrine

// The entry point that libapp.so resolves the first time a PDF is shown.
extern "C" Q_DECL_EXPORT kestrine::PdfViewer* kestrineCreatePdfViewer(
    const QByteArray& bytes, bool fitToWidth, QWidget* parent)
{
    return new kestrine::QtPdfViewer(bytes, fitToWidth, parent);
}
