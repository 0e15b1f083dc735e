#pragma once

#include <QByteArray>

#include <functional>

class QObject;
class QWidget;

namespace kestrine {

// A PDF document shown page below page, scrolled by the learner. The viewer lives in a module
// library of its own (libkestrine_pdf.so beside libapp.so, with QtPdf), loaded the first time a PDF
// is shown, so that start-up does not load QtPdf.
class PdfViewer {
public:
    enum class Status { Loading, Ready, Failed };

    PdfViewer() = default;
    virtual ~PdfViewer() = default;
    PdfViewer(const PdfViewer&) = delete;
    PdfViewer& operator=(const PdfViewer&) = delete;

    // The viewer's widget, a child of the parent it was made with; deleting the widget deletes the
    // viewer.
    virtual QWidget* widget() = 0;
    virtual Status status() const = 0;
    virtual int pageCount() const = 0;
    // The page at the top of the view, from 0.
    virtual int currentPage() const = 0;
    virtual void jumpToPage(int page) = 0;

    // While `context` lives, `handler` hears of each change; it replaces the handler before (an
    // empty one only removes it).
    virtual void onStatusChanged(QObject* context, std::function<void(Status)> handler) = 0;
    virtual void onCurrentPageChanged(QObject* context, std::function<void(int page)> handler) = 0;
};

struct PdfViewerOptions {
    // The pages as wide as the view (otherwise at their own size).
    bool fitToWidth = false;
};

// What the module exports: a viewer of `bytes` as a child of `parent`.
using PdfViewerFactory = PdfViewer* (*)(const QByteArray& bytes, bool fitToWidth, QWidget* parent);
inline constexpr char kPdfViewerFactorySymbol[] = "kestrineCreatePdfViewer";
inline constexpr char kPdfViewerModule[] = "libkestrine_pdf.so";

// A viewer from the module; null when the module cannot be loaded.
PdfViewer* createPdfViewer(const QByteArray& bytes, PdfViewerOptions options, QWidget* parent);

} // namespace kestrine
