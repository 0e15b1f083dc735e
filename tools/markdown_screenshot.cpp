// Renders a markdown file with the application's renderer into a view offscreen and writes a PNG,
// once every formula has been typeset:
//   QT_QPA_PLATFORM=offscreen build/bin/markdown_screenshot --input note.md --output note.png
// Options: --width N (logical pixels, default 760), --scale R (device pixel ratio, default 1).
#include "core/design_system/tokens/app_typography.h"
#include "shared/markdown/markdown_live_updates.h"
#include "shared/markdown/markdown_view.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QEventLoop>
#include <QFile>
#include <QTextDocument>

#include <cstdio>

using namespace kestrine;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({ QStringLiteral("input"), QStringLiteral("Markdown file."), QStringLiteral("file") });
    parser.addOption({ QStringLiteral("output"), QStringLiteral("PNG to write."), QStringLiteral("file") });
    parser.addOption({ QStringLiteral("width"), QStringLiteral("Width in logical pixels."), QStringLiteral("n"),
        QStringLiteral("760") });
    parser.addOption(
        { QStringLiteral("scale"), QStringLiteral("Device pixel ratio."), QStringLiteral("r"), QStringLiteral("1") });
    parser.process(app);
    QFile input(parser.value(QStringLiteral("input")));
    // Both options are checked before any view exists; a missing one ends with exit code 2, while
    // a PNG that cannot be saved ends with 1.
    if (!input.open(QIODevice::ReadOnly) || parser.value(QStringLiteral("output")).isEmpty()) {
        std::fprintf(stderr, "usage: markdown_screenshot --input FILE.md --output FILE.png [--width N] [--scale R]\n");
        return 2;
    }
    const qreal scale = parser.value(QStringLiteral("scale")).toDouble();
    QApplication::setFont(AppTypography::defaultFont());

    MarkdownView view(nullptr);
    const int width = parser.value(QStringLiteral("width")).toInt();
    view.resize(width, 400);
    MarkdownOptions options;
    // Text that is not a number parses as 0, so "--scale abc" and "--scale -2" both fall back to
    // 1.
    options.style.devicePixelRatio = scale > 0 ? scale : 1;
    view.setOptions(options);
    view.setMarkdown(QString::fromUtf8(input.readAll()));
    QTextDocument* document = view.document();
    // The loop is entered only while something is pending: with nothing left to typeset, no update
    // might come to end it.
    if (markdownDocumentPending(*document)) {
        QEventLoop loop;
        QObject::connect(MarkdownLiveUpdates::of(document), &MarkdownLiveUpdates::updated, &loop, [&] {
            // An update need not be the last one, so the loop ends only once the whole document
            // has nothing pending.
            if (!markdownDocumentPending(*document)) {
                loop.quit();
            }
        });
        loop.exec();
    }
    // Lines are wrapped at the viewport's width before the height is read, so the 400 given above
    // is only provisional and the picture fits the whole document.
    document->setTextWidth(view.viewport()->width());
    view.resize(width, int(document->size().height()) + 24);
    // The pixmap is sized in device pixels: 760 logical pixels at scale 2 make 1520. Setting its
    // ratio then lets the view paint in logical units.
    QPixmap picture(view.size() * options.style.devicePixelRatio);
    picture.setDevicePixelRatio(options.style.devicePixelRatio);
    view.render(&picture);
    return picture.save(parser.value(QStringLiteral("output"))) ? 0 : 1;
}
