// The script engine on its worker: MathJax typesets, errors come back as TeX's own text, the cache
// answers repeated formulas at once, and the SVG is made drawable by QtSvg.
#include "shared/markdown/math/math_typesetter.h"
#include "shared/markdown/math/math_svg.h"
#include "shared/markdown/math/mathjax_patch.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kestrine;

namespace {

MathRequest mathRequest(QString tex, bool display = false, QColor color = Qt::black, qreal ratio = 1)
{
    return { .tex = std::move(tex), .display = display, .em = 20, .xHeight = 10, .color = color, .devicePixelRatio = ratio };
}

// Asks for a formula and waits for its answer on the worker.
MathPicture typesetNow(const MathRequest& request)
{
    MathTypesetter& scripts = MathTypesetter::instance();
    if (auto cached = scripts.cachedMath(request)) {
        return *cached;
    }
    QSignalSpy ready(&scripts, &MathTypesetter::mathReady);
    const QString key = MathTypesetter::mathKey(request);
    scripts.requestMath(request);
    while (true) {
        for (const QList<QVariant>& args : ready) {
            if (args.at(0).toString() == key) {
                return args.at(1).value<MathPicture>();
            }
        }
        if (!ready.wait(30000)) {
            ADD_FAILURE() << "no answer for " << request.tex.toStdString();
            return {};
        }
    }
}

} // namespace

TEST(MathEngine, TypesetsAFormulaIntoAPictureWithItsBaseline)
{
    QElapsedTimer timer;
    timer.start();
    const MathPicture picture = typesetNow(mathRequest(QStringLiteral("x^2 + \\frac{a}{b}")));
    std::printf("first formula (engine start included): %lld ms\n", timer.elapsed());
    ASSERT_FALSE(picture.isError()) << picture.error.toStdString();
    const QSizeF size = picture.image.deviceIndependentSize();
    EXPECT_GT(size.width(), 40);
    EXPECT_GT(size.height(), 20);
    EXPECT_GT(picture.baseline, 0);
    EXPECT_LT(picture.baseline, size.height());
}
