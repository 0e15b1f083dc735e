// Renders the note preview (or the image style sheet, or the cropper) offscreen into a PNG, once
// every formula and picture has arrived:
//   QT_QPA_PLATFORM=offscreen build/bin/note_preview_screenshot --input note.md --output preview.png
//   … --what sheet|cropper --output sheet.png
// Options: --width N (default 760), --height N (default 900), --scale R, --word W (word to locate),
// --press X,Y (a press at that point of the view, its paragraph highlighted as the editor does).
// The note may name pictures "{root}/x.png": the tool makes a temporary storage root holding
// "rounded.png", "circle.png" and "wide.png" and puts its path there.
#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_typography.h"
#include "core/design_system/widgets/fill_background.h"
#include "core/providers/providers.h"
#include "core/storage/storage_providers.h"
#include "features/notes/presentation/widgets/note_image_cropper_sheet.h"
#include "features/notes/presentation/widgets/note_image_editor_sheet.h"
#include "features/notes/presentation/widgets/note_preview_images.h"
#include "features/notes/presentation/widgets/note_preview_view.h"
#include "shared/markdown/markdown_live_updates.h"
#include "shared/markdown/math/math_typesetter.h"
#include "tool_support.h"

#include <QApplication>
#include <QBuffer>
#include <QCommandLineParser>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <cstdio>

using namespace kestrine;

namespace {

// Paints a diagonal gradient with a white ring in the middle, whose radius is a quarter of the
// height: 120 for a picture of 640 by 480. Cropping or stretching shows in the ring and the
// colours.
QImage screenshotPicture(int width, int height, QColor from, QColor to)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    painter.fillRect(image.rect(), gradient);
    painter.setPen(QPen(Qt::white, 6));
    painter.drawEllipse(QPointF(width / 2.0, height / 2.0), height / 4.0, height / 4.0);
    return image;
}

// Turns the event loop until the typesetter is idle and the given pictures have arrived; null
// images means that only formulas are waited for. One turn always runs before the first check, so
// work that is merely queued gets a chance to start. It gives up after 50 rounds without telling
// the caller.
void screenshotSettle(NotePreviewImages* images)
{
    for (int round = 0; round < 50; ++round) {
        tools::spinEventLoop(1);
        if (!MathTypesetter::instance().isBusy() && (!images || !images->isPending())) {
            return;
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Declared first so that the storage root asked for below lies in the temporary home, and so
    // that the home outlives all that uses it.
    const tools::TemporaryHome home;
    QApplication app(argc, argv);
    QApplication::setFont(AppTypography::defaultFont());
    QCommandLineParser parser;
    parser.addOption({ QStringLiteral("input"), QStringLiteral("Markdown note."), QStringLiteral("file") });
    parser.addOption({ QStringLiteral("output"), QStringLiteral("PNG to write."), QStringLiteral("file") });
    parser.addOption({ QStringLiteral("what"), QStringLiteral("preview, sheet or cropper."), QStringLiteral("what"),
        QStringLiteral("preview") });
    parser.addOption({ QStringLiteral("width"), QStringLiteral("Width."), QStringLiteral("n"), QStringLiteral("760") });
    parser.addOption(
        { QStringLiteral("height"), QStringLiteral("Height."), QStringLiteral("n"), QStringLiteral("900") });
    parser.addOption(
        { QStringLiteral("scale"), QStringLiteral("Device pixel ratio."), QStringLiteral("r"), QStringLiteral("1") });
    parser.addOption({ QStringLiteral("word"), QStringLiteral("Word to locate."), QStringLiteral("w") });
    parser.addOption(
        { QStringLiteral("press"), QStringLiteral("A press at a point of the view."), QStringLiteral("x,y") });
    parser.process(app);
    const QString output = parser.value(QStringLiteral("output"));
    if (output.isEmpty()) {
        std::fprintf(stderr,
            "usage: note_preview_screenshot [--input FILE.md] --output FILE.png [--what preview|sheet|cropper]\n");
        return 2;
    }
    ProviderContainer container;
    const std::shared_ptr<AppPaths> paths = container.read(appPathsProvider);
    const QString root = QCoro::waitFor(paths->root());
    const QString images = root + QStringLiteral("/images");
    QDir().mkpath(images);
    // The pictures must be written before any widget is built, since the sheet, the cropper and
    // the note read them from this folder.
    screenshotPicture(640, 480, QColor(0x7C, 0x3A, 0xED), QColor(0x0D, 0x94, 0x88))
        .save(images + QStringLiteral("/rounded.png"));
    screenshotPicture(600, 400, QColor(0x1D, 0x4E, 0xD8), QColor(0xF5, 0x9E, 0x0B))
        .save(images + QStringLiteral("/circle.png"));
    screenshotPicture(1200, 500, QColor(0x0F, 0x76, 0x6E), QColor(0xFB, 0xBF, 0x24))
        .save(images + QStringLiteral("/wide.png"));

    const int width = parser.value(QStringLiteral("width")).toInt();
    const int height = parser.value(QStringLiteral("height")).toInt();
    // The scale never goes below 1: "--scale 0.5" and text that is not a number both give 1, while
    // 2 stays 2.
    const qreal scale = std::max(1.0, parser.value(QStringLiteral("scale")).toDouble());
    // The window lives on the stack and owns the sheet or view made below. It comes after the
    // container, so those children are destroyed before the container they point to.
    QWidget window;
    window.resize(width, height);
    fillBackground(&window, Qt::white);
    QWidget* shown = nullptr;
    NotePreviewImages* previewImages = nullptr;
    const QString what = parser.value(QStringLiteral("what"));
    if (what == QLatin1String("sheet")) {
        auto* sheet = new NoteImageEditorSheet(&container, QStringLiteral("tool"),
            images + QStringLiteral("/rounded.png"), QStringLiteral("窗外的风景"),
            NoteImageStyle::parse(QStringLiteral("shape=rounded;r=24;w=0.80;crop=0.1,0.1,0.9,0.8")), &window);
        shown = sheet;
    } else if (what == QLatin1String("cropper")) {
        QFile file(images + QStringLiteral("/wide.png"));
        file.open(QIODevice::ReadOnly);
        // The size given here has to match the one wide.png was painted with above, as the cropper
        // gets the encoded bytes and the size separately.
        auto* sheet = new NoteImageCropperSheet(
            file.readAll(), QSize(1200, 500), NoteImageCrop { 0.2, 0.1, 0.6, 0.9 }, &window);
        shown = sheet;
    } else {
        // Only this branch needs an input file; the sheet and the cropper work from the painted
        // pictures alone.
        QFile input(parser.value(QStringLiteral("input")));
        if (!input.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "note_preview_screenshot: cannot read the input\n");
            return 2;
        }
        // The placeholder becomes the storage root itself, so a note reaches a painted picture as
        // "{root}/images/wide.png".
        const QString note = QString::fromUtf8(input.readAll()).replace(QStringLiteral("{root}"), root);
        auto* view = new NotePreviewView(&container, nullptr, &window);
        view->setNote(QStringLiteral("tool"), note);
        previewImages = view->images();
        shown = view;
        view->resize(width, height);
        window.show();
        // Asking for the size forces the document's layout, and grabbing the view paints it once,
        // so whatever these two set going is under way before the settling starts.
        view->document()->size();
        view->grab();
        screenshotSettle(previewImages);
        if (parser.isSet(QStringLiteral("word"))) {
            // The word is located only after settling, because a formula or picture that arrives
            // later can move the text.
            view->setWordToLocate(parser.value(QStringLiteral("word")));
            QEventLoop loop;
            QObject::connect(view, &NotePreviewView::targetScrolled, &loop, &QEventLoop::quit);
            // The timer bounds the wait to three seconds, so a word that causes no scroll cannot
            // hang the tool. It also ends the wait if the signal was already sent inside
            // setWordToLocate, before the connection was made.
            QTimer::singleShot(3000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        if (parser.isSet(QStringLiteral("press"))) {
            const QStringList point = parser.value(QStringLiteral("press")).split(QLatin1Char(','));
            // "120,300" gives the point (120, 300). A part that is missing or not a number counts
            // as 0, so "120" alone gives (120, 0).
            const QPoint at(point.value(0).toInt(), point.value(1).toInt());
            // Connected before the events are sent, since sendEvent delivers them at once and the
            // highlight has to be set before the final drawing.
            QObject::connect(
                view, &NotePreviewView::paragraphPressed, view, [view](const QRectF& rect, const QString& text) {
                    view->setParagraphHighlight(rect);
                    std::printf("pressed a paragraph of %lld units\n", qlonglong(text.size()));
                });
            // The point is in viewport coordinates, so the events go to the viewport and not to
            // the view. The held buttons include the left one on the press and none on the
            // release, as with a real mouse.
            QMouseEvent press(QEvent::MouseButtonPress, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
                Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(view->viewport(), &press);
            QMouseEvent release(QEvent::MouseButtonRelease, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
                Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(view->viewport(), &release);
        }
    }
    // The preview keeps the height asked for. A sheet takes the height its layout needs at this
    // width, and the requested height serves only when heightForWidth gives no positive value.
    shown->resize(width,
        what == QLatin1String("preview")       ? height
            : shown->heightForWidth(width) > 0 ? shown->heightForWidth(width)
                                               : height);
    window.resize(shown->size());
    window.show();
    // The new size and the first showing can start more work, so everything settles again; for the
    // sheets previewImages is null and only formulas count.
    screenshotSettle(previewImages);
    // A sheet's size is worked out a second time now that it is shown and settled. adjustSize may
    // change the width too, so the requested width is put back with the hinted height, and the
    // window follows so that no empty margin is drawn.
    if (what != QLatin1String("preview")) {
        shown->adjustSize();
        shown->resize(width, shown->sizeHint().height());
        window.resize(shown->size());
        screenshotSettle(nullptr);
    }
    // A window of 760 by 900 at scale 2 gives 1520 by 1800 pixels, and the ratio set next keeps
    // the painting in logical units.
    QPixmap picture(window.size() * scale);
    picture.setDevicePixelRatio(scale);
    window.render(&picture);
    return picture.save(output) ? 0 : 1;
}
