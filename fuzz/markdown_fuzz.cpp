// The markdown renderer: any text is built into a document and painted, at two widths, with math on
// as the note preview and community posts have it, whole and a top-level block at a time as the
// book reader builds it. The first byte picks the options: an image hook answering in each of its
// ways, pieces composed after the caller's own content, code colours, math off, slices. Formulas go
// to the typesetter's worker (typeset where the formula engine's library was built beside the
// library, else answered with the engine's failure text); each input waits for the answers of the
// one before, so they never pile up.
//
// With the input's growth bit set, the rest of it is a piece, the text after it and a language: the
// piece repeated to some kilobytes, and four times as many, must render in processor time, its
// formulas' answers placed (with math on: given at once, a turn for each formula, while the worker's
// own answers wait), and be highlighted as code of the language in steps, at most about four times
// the smaller's. A repeated piece holds a few formulas over and over, each within the length bound,
// so the worker has little to do for the inputs after.
// The same texts must be laid out in the same way in the widgets that show them (math off), at a
// narrow width: the view of a book's chapter, the note's preview and the note's edit field (Qt
// breaks a line in time that grows with the square of its longest word where nothing breaks it
// first). A piece that stays in one block, repeated to 128 KB and shown in the chapter's view and
// the note's, must hold at most a few times the memory the same bytes as words hold there (a cell
// of spans held a format range for each, a megabyte of them 287 MB); and a key in the middle of the
// edit field's text shows again only the text near it.
#include "core/providers/provider_container.h"
#include "core/text/shown_breaks.h"
#include "core/text/text_work.h"
#include "features/notes/presentation/editor/note_edit_field.h"
#include "features/notes/presentation/editor/note_shown_breaks.h"
#include "features/notes/presentation/widgets/note_preview_view.h"
#include "fuzz_growth.h"
#include "shared/markdown/code/code_highlighter.h"
#include "shared/markdown/markdown_live_updates.h"
#include "shared/markdown/markdown_renderer.h"
#include "shared/markdown/markdown_sliced_render.h"
#include "shared/markdown/markdown_view.h"
#include "shared/markdown/math/math_typesetter.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cstdint>
#include <functional>

#include <sanitizer/allocator_interface.h>

using namespace kestrine;

namespace {

MarkdownImage fuzzImage(const MarkdownImageRequest& request)
{
    switch (qHash(request.source) % 4) {
    case 0:
        return MarkdownImage::message(request.alt);
    case 1: {
        QImage image(3, 2, QImage::Format_ARGB32);
        image.fill(Qt::red);
        return MarkdownImage::picture(image, QSizeF(request.title.size(), request.alt.size()));
    }
    case 2:
        return MarkdownImage::bytes(request.alt.toUtf8(), request.title);
    default:
        return MarkdownImage::picture(QImage());
    }
}

void paint(QTextDocument& document, int width)
{
    document.setTextWidth(width);
    // Only the top of a long document: painting is what is checked, not how much of it.
    const int height = int(qBound(1.0, document.size().height(), 2000.0));
    QImage page(width, height, QImage::Format_ARGB32_Premultiplied);
    page.fill(Qt::white);
    QPainter painter(&page);
    document.drawContents(&painter, QRectF(0, 0, width, height));
}

// The answers of the last input's formulas, so they never pile up.
void takeFormulaAnswers()
{
    MathTypesetter& typesetter = MathTypesetter::instance();
    if (typesetter.isBusy()) {
        QEventLoop loop;
        QObject::connect(&typesetter, &MathTypesetter::idle, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

// Answers for the document's placeholders, each formula's in a turn of its own, as the worker gives
// them; only the document's events run, so the worker's own answers wait.
void placeFormulaAnswers(QTextDocument& document)
{
    if (!markdownDocumentPending(document)) {
        return;
    }
    QImage image(6, 4, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::blue);
    const MathPicture picture { .image = image, .baseline = 3, .error = {}, .asSource = false };
    MarkdownLiveUpdates* updates = MarkdownLiveUpdates::of(&document);
    for (const QString& key : updates->awaitedKeys()) {
        emit MathTypesetter::instance().mathReady(key, picture);
        QCoreApplication::sendPostedEvents(updates, QEvent::MetaCall);
    }
    if (markdownDocumentPending(document)) {
        __builtin_trap();
    }
}

// A widget's layout at the width a narrow window gives it, all of it.
void layOut(QTextEdit& widget)
{
    widget.resize(400, 800);
    widget.document()->setTextWidth(380);
    widget.document()->documentLayout()->documentSize();
}

// Shows `text` laid out in the view of a book's chapter (math off), and runs `meanwhile` while the
// view shows it.
void showInChapter(const QString& text, const std::function<void()>& meanwhile = {})
{
    MarkdownOptions options;
    options.math = false;
    MarkdownView view(nullptr);
    view.setOptions(options);
    view.setMarkdown(text);
    layOut(view);
    if (meanwhile) {
        meanwhile();
    }
}

// The same in the note's preview. Its pictures come from the note's store: only a text without them
// is shown alone.
void showInNote(const QString& text, const std::function<void()>& meanwhile = {})
{
    static ProviderContainer container;
    NotePreviewView view(&container, nullptr);
    view.setNote(QStringLiteral("fuzz"), text);
    layOut(view);
    if (meanwhile) {
        meanwhile();
    }
}

// The texts laid out in each widget that shows them, as the product lays them out.
void expectLinearLayout(const QString& small, const QString& large, const QByteArray& shown)
{
    fuzz::expectLinearTime(
        "the chapter view", [&] { showInChapter(small); }, [&] { showInChapter(large); }, shown);
    if (!small.contains(QStringLiteral("!["))) {
        fuzz::expectLinearTime(
            "the note view", [&] { showInNote(small); }, [&] { showInNote(large); }, shown);
    }
    const auto field = [](const QString& text) {
        NoteEditField edit;
        edit.setNoteText(text);
        layOut(edit);
    };
    fuzz::expectLinearTime(
        "the note's edit field", [&] { field(small); }, [&] { field(large); }, shown);
}

// How many times the memory of the same bytes as words a text may hold while a view shows it, and
// what a view holds whatever it shows (a few font engines and a paint's buffers).
constexpr double kHeldTimesWords = 4;
constexpr double kHeldBaseBytes = 1024 * 1024;

void expectMemoryOfWords(const QString& text, const QByteArray& shown)
{
    static const QString kWords = QStringLiteral("the reader walked along the quiet river and thought of words ");
    const QString words = kWords.repeated(text.toUtf8().size() / kWords.size() + 1);
    using Show = void (*)(const QString&, const std::function<void()>&);
    // The bytes the allocator counts while the view shows the text, over those before.
    const auto held = [](Show show, const QString& shownText) {
        const size_t before = __sanitizer_get_current_allocated_bytes();
        size_t during = before;
        show(shownText, [&during] { during = __sanitizer_get_current_allocated_bytes(); });
        return during > before ? during - before : 0;
    };
    const auto check = [&](const char* what, Show show) {
        const size_t shape = held(show, text);
        const size_t plain = held(show, words);
        if (double(shape) > kHeldTimesWords * double(plain) + kHeldBaseBytes) {
            std::fprintf(stderr, "%s held %.1f MB against %.1f MB for the same bytes as words\n--- input\n%s\n---\n",
                what, double(shape) / 1e6, double(plain) / 1e6, shown.left(4000).constData());
            std::abort();
        }
    };
    check("the chapter view", showInChapter);
    // The note view shows formulas, each a placeholder of its own while the formula worker typesets
    // it, which this property does not hold to words.
    if (!text.contains(QStringLiteral("![")) && !text.contains(QLatin1Char('$'))) {
        check("the note view", showInNote);
    }
}

// A key in the middle of the edit field's text places again only the shown breaks near it: the
// stretch it shows again does not grow with the text (the breaks were counted from a run's start, and
// a key in a run moved every later one). A block the key made too long is cut again, once.
void expectLocalKey(const QString& small, const QString& large, const QByteArray& shown)
{
    const auto shownAgain = [](const QString& text) {
        NoteShownBreaks breaks = NoteShownBreaks::of(text);
        const int middle = int(text.size() / 2);
        const QString typed = QString(text).insert(middle, QLatin1Char('q'));
        const NoteShownBreaks::Change change = breaks.update(typed, middle, middle, middle + 1);
        return double(change.newTo - change.from);
    };
    const double smallUnits = shownAgain(small);
    const double largeUnits = shownAgain(large);
    if (largeUnits > 2 * smallUnits + double(kLongestShownBlock + 4 * kLongestUnbrokenRun)) {
        fuzz::abortWith("a key in the edit field", smallUnits, largeUnits, "units shown again", shown);
    }
}

// The growth property on the text the input describes (see the file's comment).
void expectLinearGrowth(const uint8_t* data, size_t size, const MarkdownOptions& options)
{
    if (size < 3) {
        return;
    }
    const size_t pieceBytes = std::min<size_t>(1 + data[1] % 24, size - 2);
    const QString piece = QString::fromUtf8(reinterpret_cast<const char*>(data + 2), qsizetype(pieceBytes));
    const size_t rest = 2 + pieceBytes;
    const QString after
        = QString::fromUtf8(reinterpret_cast<const char*>(data + rest), qsizetype(std::min<size_t>(size - rest, 256)));
    if (piece.isEmpty()) {
        return;
    }
    const int times = int(std::max<qsizetype>(1, 8192 / piece.size()));
    const QString small = piece.repeated(times) + after;
    const QString large = piece.repeated(4 * times) + after;
    const QByteArray shown = (piece + QStringLiteral(" x %1, then: ").arg(times) + after).toUtf8();
    const MarkdownRenderer renderer(options);
    fuzz::expectLinearTime(
        "the renderer",
        [&] {
            QTextDocument document;
            renderer.renderDocument(document, small);
            placeFormulaAnswers(document);
        },
        [&] {
            QTextDocument document;
            renderer.renderDocument(document, large);
            placeFormulaAnswers(document);
        },
        shown);
    expectLinearLayout(small, large, shown);
    // Memory, for a piece that stays in one block (a paragraph, a cell, a line of code): at four
    // times the larger size again, where what a text holds stands well above what any view holds.
    // Blocks themselves cost what Qt's layout keeps of each, many times a short block's bytes.
    if (std::none_of(piece.cbegin(), piece.cend(), startsShownBlock)) {
        expectMemoryOfWords(piece.repeated(16 * times) + after, shown);
    }
    expectLocalKey(small, large, shown);
    static const char* const kLanguages[] = { "html", "cpp", "python", "js", "bash", "json", "sql", "css", "java" };
    const QString language = QString::fromLatin1(kLanguages[data[1] / 24 % std::size(kLanguages)]);
    TextWork smallWork;
    highlightCode(small, language, &smallWork);
    TextWork largeWork;
    highlightCode(large, language, &largeWork);
    fuzz::expectLinearSteps(
        "the code highlighter", smallWork.steps(), largeWork.steps(), language.toUtf8() + ": " + shown);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    takeFormulaAnswers();
    const uint8_t flags = data[0];
    const QString markdown = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    MarkdownOptions options;
    options.math = (flags & 8) == 0;
    options.highlightCode = (flags & 4) != 0;
    if (flags & 1) {
        options.images = fuzzImage;
    }
    if (flags & 32) {
        expectLinearGrowth(data, size, options);
        return 0;
    }
    const MarkdownRenderer renderer(options);
    QTextDocument document;
    if (flags & 2) {
        // Appended after content of the caller's own, inside a frame, as screens compose pieces.
        QTextCursor cursor(&document);
        cursor.insertText(QStringLiteral("before"));
        cursor.insertFrame(QTextFrameFormat());
        renderer.render(cursor, markdown);
        renderer.render(cursor, markdown);
    } else if (flags & 16) {
        // A top-level block at a time, which must give the document one build gives.
        MarkdownSlicedRender sliced(options, markdown);
        sliced.begin(document);
        while (sliced.renderNext(1)) { }
        QTextDocument whole;
        renderer.renderDocument(whole, markdown);
        if (whole.toHtml() != document.toHtml()) {
            __builtin_trap();
        }
    } else {
        renderer.renderDocument(document, markdown);
    }
    paint(document, 400);
    paint(document, 90);
    return 0;
}
