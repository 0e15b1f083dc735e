/*
 * Makes PDF viewers through a factory looked up once in a module library; a failed look-up
 * therefore lasts as long as the process.
 */
#include "shared/pdf/pdf_viewer.h"

#include "core/platform/module_library.h"

namespace kestrine {

PdfViewer* createPdfViewer(const QByteArray& bytes, PdfViewerOptions options, QWidget* parent)
{
    static const auto create = reinterpret_cast<PdfViewerFactory>(
        resolveModuleFunction(QString::fromLatin1(kPdfViewerModule), kPdfViewerFactorySymbol));
    return create ? create(bytes, options.fitToWidth, parent) : nullptr;
}

} // namespace kestrine
