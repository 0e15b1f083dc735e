/*
 * Declares a widget that is also the viewer interface, so widget() returns the object itself and a
 * parent widget owns both in one.
 */
#pragma once

#include "shared/pdf/pdf_viewer.h"

#include <QMetaObject>
#include <QPdfView>

class QPdfDocument;

namespace kestrine {

// QtPdf's view over a document read from memory, all pages one below the other.
class QtPdfViewer final : public QPdfView, public PdfViewer {
    Q_OBJECT
public:
    QtPdfViewer(const QByteArray& bytes, bool fitToWidth, QWidget* parent);
    ~QtPdfViewer() override;
    Q_DISABLE_COPY_MOVE(QtPdfViewer)

    QWidget* widget() override { return this; }
    Status status() const override;
    int pageCount() const override;
    int currentPage() const override;
    void jumpToPage(int page) override;
    void onStatusChanged(QObject* context, std::function<void(Status)> handler) override;
    void onCurrentPageChanged(QObject* context, std::function<void(int page)> handler) override;

private:
    // Set once by the constructor; a child of this view, yet deleted explicitly by the destructor.
    QPdfDocument* _document = nullptr;
    // Empty until a handler is registered; disconnecting an empty connection does nothing.
    QMetaObject::Connection _statusHandler;
    QMetaObject::Connection _pageHandler;
};

} // namespace kestrine
