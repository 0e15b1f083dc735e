#include "mathjax_engine.h"

#include "math_host.h"
#include "mathjax_patch.h"

#include <QAbstractEventDispatcher>
#include <QFile>
#include <QJSEngine>
#include <QLoggingCategory>
#include <QThread>

#include <exception>
#include <mutex>

namespace kestrine {

namespace {

Q_LOGGING_CATEGORY(lcMathJax, "kestrine.markdown.math", QtWarningMsg)

// The MathJax components the loader may ask for, under the resource's "mathjax/" folder.
const QStringList& mathJaxFiles()
{
    static const QStringList files {
        QStringLiteral("mathjax/core.js"),
        QStringLiteral("mathjax/adaptors/liteDOM.js"),
        QStringLiteral("mathjax/input/tex-full.js"),
        QStringLiteral("mathjax/output/svg.js"),
        QStringLiteral("mathjax/output/svg/fonts/tex.js"),
    };
    return files;
}

constexpr auto kMathJaxUnavailable = "公式引擎不可用";

QLoggingCategory::CategoryFilter g_mathJaxPreviousFilter = nullptr;

// Loading MathJax makes Qt's script compiler print notes about the minified code ("used before its
// declaration"): noise, and printing them doubles the start-up time.
void mathJaxLoggingFilter(QLoggingCategory* category)
{
    if (g_mathJaxPreviousFilter) {
        g_mathJaxPreviousFilter(category);
    }
    if (qstrcmp(category->categoryName(), "qt.qml.compiler") == 0) {
        category->setEnabled(QtDebugMsg, false);
        category->setEnabled(QtInfoMsg, false);
        category->setEnabled(QtWarningMsg, false);
    }
}

void mathJaxSilenceCompiler()
{
    static std::once_flag once;
    std::call_once(once, [] { g_mathJaxPreviousFilter = QLoggingCategory::installFilter(mathJaxLoggingFilter); });
}

QString mathJaxRead(const QString& name)
{
    QFile file(QStringLiteral(":/script/") + name);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("MathJax resource missing: " + name.toStdString());
    }
    return QString::fromUtf8(file.readAll());
}

} // namespace

MathJaxEngine::MathJaxEngine()
    : _owner(std::make_unique<QObject>())
{
    mathJaxSilenceCompiler();
    _engine = std::make_unique<QJSEngine>();
    _engine->installExtensions(QJSEngine::ConsoleExtension);
}

MathJaxEngine::~MathJaxEngine()
{
    // The script values hold the engine's memory: they go first.
    _typeset = QJSValue();
    _engine.reset();
    _owner.reset();
}

void MathJaxEngine::evaluateResource(const QString& path, const QString& source)
{
    const QJSValue result = engine().evaluate(source, path);
    if (result.isError()) {
        throw std::runtime_error("cannot evaluate " + path.toStdString() + ": " + result.toString().toStdString());
    }
}

void MathJaxEngine::require(const QString& file)
{
    // MathJax names components by their path under its folder ("mathjax/input/tex-full.js").
    if (!mathJaxFiles().contains(file)) {
        engine().throwError(QStringLiteral("unknown MathJax component: ") + file);
        return;
    }
    try {
        QString source = mathJaxRead(file);
        if (file == QLatin1StringView("mathjax/core.js")) {
            source = patchMathJaxCore(std::move(source));
        }
        evaluateResource(file, source);
    } catch (const std::exception& error) {
        qCCritical(lcMathJax) << error.what();
        engine().throwError(QString::fromUtf8(error.what()));
    }
}

bool MathJaxEngine::start()
{
    if (_math != LoadState::NotLoaded) {
        return _math == LoadState::Loaded;
    }
    _math = LoadState::Failed;
    try {
        QJSEngine& js = engine();
        auto* host = new MathHost([this](const QString& file) { require(file); }, [this] { _mathReady = true; });
        host->setParent(_owner.get());
        QJSEngine::setObjectOwnership(host, QJSEngine::CppOwnership);
        js.globalObject().setProperty(QStringLiteral("kestrineHost"), js.newQObject(host));
        evaluateResource(
            QStringLiteral("kestrine/math_setup.js"), mathJaxRead(QStringLiteral("kestrine/math_setup.js")));
        evaluateResource(QStringLiteral("mathjax/startup.js"), mathJaxRead(QStringLiteral("mathjax/startup.js")));
        // The loader works through promises, whose jobs the engine posts as events to this thread.
        QAbstractEventDispatcher* dispatcher = QThread::currentThread()->eventDispatcher();
        while (!_mathReady && dispatcher && dispatcher->processEvents(QEventLoop::AllEvents)) { }
        if (!_mathReady) {
            throw std::runtime_error("MathJax did not finish its start-up");
        }
        _typeset = js.globalObject().property(QStringLiteral("kestrineTypeset"));
        _math = LoadState::Loaded;
    } catch (const std::exception& error) {
        qCCritical(lcMathJax) << "MathJax cannot start:" << error.what();
    }
    return _math == LoadState::Loaded;
}

std::optional<MathSvg> MathJaxEngine::typeset(const QString& tex, bool display)
{
    if (!start()) {
        return MathSvg { .svg = {}, .error = QString::fromUtf8(kMathJaxUnavailable) };
    }
    const QJSValue result = _typeset.call({ QJSValue(tex), QJSValue(display) });
    // An interrupted call comes back as whatever the script held when it stopped.
    if (_engine->isInterrupted()) {
        return std::nullopt;
    }
    if (result.isError()) {
        // A throw inside MathJax (not a TeX error, which formatError reports; a stack too deep for a
        // nested formula) is reported like one.
        return MathSvg { .svg = {}, .error = result.property(QStringLiteral("message")).toString() };
    }
    const QString error = result.property(QStringLiteral("error")).toString();
    if (!error.isEmpty()) {
        return MathSvg { .svg = {}, .error = error };
    }
    return MathSvg { .svg = result.property(QStringLiteral("svg")).toString(), .error = {} };
}

void MathJaxEngine::interrupt()
{
    _engine->setInterrupted(true);
}

void MathJaxEngine::resume()
{
    _engine->setInterrupted(false);
}

} // namespace kestrine

// The entry point that libapp.so resolves with the first formula.
extern "C" Q_DECL_EXPORT kestrine::MathScriptEngine* kestrineCreateMathScriptEngine()
{
    return new kestrine::MathJaxEngine();
}
