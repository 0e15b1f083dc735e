// Formula typesetting: MathJax on its worker, its failures shown as the source in our words, the
// cache, the SVG made drawable by QtSvg, the speed patch, and the baseline of a formula next to text.
#include "markdown/markdown_fixture.h"

#include "shared/markdown/markdown_formats.h"
#include "shared/markdown/math/math_picture.h"
#include "shared/markdown/math/math_script_engine.h"
#include "shared/markdown/math/math_svg.h"
#include "shared/markdown/math/math_typesetter.h"

#include "mathjax_patch.h"

#include <QFile>
#include <QPainter>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;

namespace {

MathRequest mathRequest(QString tex, bool display = false, QColor color = Qt::black, qreal ratio = 1)
{
    return {
        .tex = std::move(tex), .display = display, .em = 20, .xHeight = 10, .color = color, .devicePixelRatio = ratio
    };
}

// Asks for a formula and waits for its answer from the worker.
MathPicture typesetNow(const MathRequest& request)
{
    MathTypesetter& typesetter = MathTypesetter::instance();
    if (auto cached = typesetter.cachedMath(request)) {
        return *cached;
    }
    QSignalSpy ready(&typesetter, &MathTypesetter::mathReady);
    const QString key = MathTypesetter::mathKey(request);
    typesetter.requestMath(request);
    while (true) {
        for (const QList<QVariant>& args : ready) {
            if (args.at(0).toString() == key) {
                return args.at(1).value<MathPicture>();
            }
        }
        if (!ready.wait(60000)) {
            ADD_FAILURE() << "no answer for " << request.tex.toStdString();
            return {};
        }
    }
}

// The lowest row with ink in the columns [from, to) of an image, or -1.
int lowestInk(const QImage& image, int from, int to)
{
    for (int y = image.height() - 1; y >= 0; --y) {
        for (int x = from; x < to; ++x) {
            if (qGray(image.pixel(x, y)) < 128) {
                return y;
            }
        }
    }
    return -1;
}

} // namespace

TEST(MathEngine, TypesetsAFormulaIntoAPictureWithItsBaseline)
{
    const MathPicture picture = typesetNow(mathRequest(QStringLiteral("x^2 + \\frac{a}{b}")));
    ASSERT_FALSE(picture.isError()) << picture.error.toStdString();
    const QSizeF size = picture.image.deviceIndependentSize();
    EXPECT_GT(size.width(), 40);
    EXPECT_GT(size.height(), 20);
    EXPECT_GT(picture.baseline, 0);
    EXPECT_LT(picture.baseline, size.height());
}

TEST(MathEngine, AFormulaTheEngineFailsOnShowsAsItsSourceInOurWords)
{
    // TeX errors, and a nesting too deep for the script engine's stack ("Maximum call stack size
    // exceeded." in MathJax's own words): each shows its source in the error colour, with our
    // sentence beside it, never the engine's English.
    const QStringList failing {
        QStringLiteral("\\frac{a"),
        QStringLiteral("\\frac{a}"),
        QStringLiteral("\\left( x"),
        QStringLiteral("\\begin{matrix} a"),
        QStringLiteral("x^"),
        QStringLiteral("\\sqrt{").repeated(200) + QStringLiteral("x") + QStringLiteral("}").repeated(200),
        QStringLiteral("{").repeated(2000) + QStringLiteral("x") + QStringLiteral("}").repeated(2000),
    };
    for (const QString& tex : failing) {
        SCOPED_TRACE(tex.left(40).toStdString());
        const MathPicture picture = typesetNow(mathRequest(tex));
        EXPECT_TRUE(picture.asSource);
        EXPECT_EQ(picture.error, QStringLiteral("公式太复杂，按原文显示"));
        EXPECT_TRUE(picture.image.isNull());

        const QString source = QStringLiteral("$") + tex + QStringLiteral("$");
        QTextDocument document;
        renderSettled(MarkdownRenderer(), document, QStringLiteral("Broken ") + source + QStringLiteral(" here"));
        // Shown breaks aside (a long run of the source holds them).
        EXPECT_EQ(
            document.toPlainText().remove(QChar(0x200B)), QStringLiteral("Broken ") + source + QStringLiteral(" here"));
        bool shown = false;
        forEachFragment(document, [&](const QTextFragment& fragment) {
            if (fragment.charFormat().toolTip().isEmpty()) {
                return;
            }
            shown = true;
            EXPECT_EQ(fragment.charFormat().toolTip(), QStringLiteral("公式太复杂，按原文显示"));
            EXPECT_NE(fragment.charFormat().foreground().color(), MarkdownStyle::standard().textColor);
        });
        EXPECT_TRUE(shown);
    }
}

TEST(MathEngine, ATypesetFormulaIsDrawnAtOnceInAnyLookAfterwards)
{
    MathTypesetter& typesetter = MathTypesetter::instance();
    const MathRequest black = mathRequest(QStringLiteral("\\sqrt{y+1}"));
    typesetNow(black);
    // The same look: the very picture. Another colour, size or screen: drawn from the kept SVG.
    ASSERT_TRUE(typesetter.cachedMath(black).has_value());
    const auto red = typesetter.cachedMath(mathRequest(QStringLiteral("\\sqrt{y+1}"), false, Qt::red));
    ASSERT_TRUE(red.has_value());
    const auto sharp = typesetter.cachedMath(mathRequest(QStringLiteral("\\sqrt{y+1}"), false, Qt::black, 2));
    ASSERT_TRUE(sharp.has_value());
    EXPECT_EQ(sharp->image.width(), typesetter.cachedMath(black)->image.width() * 2);
    // The same size in the text, give or take the rounding to whole device pixels.
    const QSizeF sharpSize = sharp->image.deviceIndependentSize();
    const QSizeF blackSize = typesetter.cachedMath(black)->image.deviceIndependentSize();
    EXPECT_NEAR(sharpSize.width(), blackSize.width(), 1);
    EXPECT_NEAR(sharpSize.height(), blackSize.height(), 1);
    EXPECT_NE(
        MathTypesetter::mathKey(black), MathTypesetter::mathKey(mathRequest(QStringLiteral("\\sqrt{y+1}"), true)));
    EXPECT_FALSE(typesetter.cachedMath(mathRequest(QStringLiteral("\\sqrt{y+2}"))).has_value());

    // A document built afterwards holds the picture straight away, with no placeholder.
    QTextDocument document;
    MarkdownOptions options;
    options.style.devicePixelRatio = 1;
    MarkdownRenderer(options).renderDocument(document, QStringLiteral("$z_1$"));
    if (markdownDocumentPending(document)) {
        renderSettled(MarkdownRenderer(options), document, QStringLiteral("$z_1$"));
        MarkdownRenderer(options).renderDocument(document, QStringLiteral("$z_1$"));
    }
    EXPECT_FALSE(markdownDocumentPending(document));
    EXPECT_EQ(document.toRawText(), QString(QChar::ObjectReplacementCharacter));
}

TEST(MathEngine, AFormulaSitsOnTheTextBaseline)
{
    MarkdownOptions options;
    options.style.font.setPixelSize(48);
    options.style.textColor = Qt::black;
    options.style.devicePixelRatio = 1;
    QTextDocument document;
    renderSettled(MarkdownRenderer(options), document, QStringLiteral("x $\\mathrm{x}$ x"));
    document.setTextWidth(600);
    QImage page(600, int(document.size().height()) + 1, QImage::Format_ARGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    document.drawContents(&painter);
    painter.end();
    // Columns of the text's first "x" and of the formula's upright x, found from the layout.
    const QTextBlock block = document.begin();
    const QTextLine line = block.layout()->lineAt(0);
    const int textX = int(line.cursorToX(0));
    const int textEnd = int(line.cursorToX(1));
    const int formulaX = int(line.cursorToX(2));
    const int formulaEnd = int(line.cursorToX(3));
    const int textBottom = lowestInk(page, textX, textEnd);
    const int formulaBottom = lowestInk(page, formulaX, formulaEnd);
    ASSERT_GT(textBottom, 0);
    ASSERT_GT(formulaBottom, 0);
    EXPECT_NEAR(formulaBottom, textBottom, 2);
}

TEST(MathEngine, SvgIsRewrittenForQtSvg)
{
    const QString svg = QStringLiteral(
        R"(<svg style="vertical-align: -0.5ex;" xmlns="http://www.w3.org/2000/svg" width="3ex" height="2ex" viewBox="0 -750 1000 1000">)"
        R"(<g stroke="currentColor" fill="currentColor" stroke-width="0"><g data-mml-node="mtable">)"
        R"(<line data-line="v" class="mjx-dashed" x1="10" y1="0" x2="10" y2="500"></line>)"
        R"(<rect data-frame="true" class="mjx-solid" width="900" height="900" x="0" y="-500"></rect>)"
        R"(<rect x="1" y="2" width="3" height="4" fill="none" stroke-width="67"></rect>)"
        R"(<svg width="200" height="720" x="350" y="-300" viewBox="50 -300 200 720"><path d="M0 0"></path></svg>)"
        R"(</g></g></svg>)");
    const QString out = prepareMathSvg(svg, QColor(0x12, 0x34, 0x56));
    EXPECT_FALSE(out.contains(QStringLiteral("currentColor")));
    EXPECT_TRUE(out.contains(QStringLiteral("stroke=\"#123456\" fill=\"#123456\"")));
    EXPECT_EQ(out.count(QStringLiteral("<svg")), 1);
    EXPECT_FALSE(out.contains(QStringLiteral("ex\"")));
    EXPECT_TRUE(out.contains(QStringLiteral("<g transform=\"translate(300,0) scale(1,1)\"><path")));
    EXPECT_TRUE(out.contains(QStringLiteral("stroke-width=\"70\" fill=\"none\" stroke-dasharray=\"140\"")));
    EXPECT_EQ(out.count(QStringLiteral("stroke-width=\"70\"")), 2);
    EXPECT_TRUE(out.contains(QStringLiteral("stroke-width=\"67\"")));
}

TEST(MathEngine, TheSpeedPatchFitsThePinnedMathJaxAndRefusesAnyOther)
{
    // The scripts are resources of the engine's module, there once it is loaded.
    ASSERT_NE(createMathScriptEngine(), nullptr);
    QFile file(QStringLiteral(":/script/mathjax/core.js"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString core = QString::fromUtf8(file.readAll());
    const QString patched = patchMathJaxCore(core);
    EXPECT_NE(patched, core);
    EXPECT_TRUE(patched.contains(QStringLiteral("this.inherited={},this.attributes={}")));
    // Already patched, or any other version: the pieces are not there, and that is said loudly.
    EXPECT_THROW(patchMathJaxCore(patched), std::runtime_error);
    EXPECT_THROW(patchMathJaxCore(QStringLiteral("var x = 1;")), std::runtime_error);
}

TEST(MathEngine, AHugeFormulaIsDrawnWithinThePixelCap)
{
    const MathPicture picture = typesetNow(mathRequest(QStringLiteral("\\rule{300em}{300em}"), false, Qt::black, 2));
    ASSERT_FALSE(picture.isError()) << picture.error.toStdString();
    // Rounding up to whole pixels may add a row and a column.
    EXPECT_LE(qint64(picture.image.width() - 1) * (picture.image.height() - 1), kMathPictureMaxPixels);
    // Its size in the text stays what TeX asked for.
    EXPECT_GT(picture.image.deviceIndependentSize().width(), 300 * 20 * 0.9);
}

TEST(MathEngine, MathOffLeavesDollarsAsText)
{
    MarkdownOptions options;
    options.math = false;
    QTextDocument document;
    MarkdownRenderer(options).renderDocument(document, QStringLiteral("It costs $5 or $10 today."));
    EXPECT_EQ(document.toRawText(), QStringLiteral("It costs $5 or $10 today."));
    EXPECT_FALSE(markdownDocumentPending(document));
}
