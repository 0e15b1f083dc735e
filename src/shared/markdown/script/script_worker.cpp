/*
 * Runs MathJax and highlight.js in one script engine, turning TeX into SVG and code into classed
 * runs. Each library loads at the first call that needs it, and the outcome is remembered, so a
 * failed load is not tried again. Inside the loaders a failure travels as a C++ exception; it is
 * caught there, logged, and reaches the caller as an error text or an empty optional. During its
 * start-up MathJax calls back through the host object, to require() for its components and to
 * markReady() at the end.
 */
#include "shared/markdown/script/script_worker.h"

#include "shared/markdown/script/mathjax_patch.h"
#include "shared/markdown/script/script_host.h"

#include <QAbstractEventDispatcher>
#include <QFile>
#include <QJSEngine>
#include <QLoggingCategory>
#include <QThread>

#include <exception>

namespace kestrine {

Q_LOGGING_CATEGORY(lcMarkdownScript, "kestrine.markdown.script", QtWarningMsg)

namespace {

// The MathJax components the loader may ask for, under the resource's "mathjax/" folder.
const QStringList& scriptWorkerMathFiles()
{
    // require() refuses a name that is not listed here, so a further component needs an entry as
    // well as its resource file.
    static const QStringList files {
        QStringLiteral("mathjax/core.js"),
        QStringLiteral("mathjax/adaptors/liteDOM.js"),
        QStringLiteral("mathjax/input/tex-full.js"),
        QStringLiteral("mathjax/output/svg.js"),
        QStringLiteral("mathjax/output/svg/fonts/tex.js"),
    };
    return files;
}

// The grammars compiled in; each file registers its own aliases (cpp: c++, hpp; python: py; ...).
const QStringList& scriptWorkerLanguages()
{
    // Each name is both the grammar's file name and the name it is registered under. One grammar
    // that fails to load or register leaves highlighting off for all languages.
    static const QStringList languages {
        QStringLiteral("c"), QStringLiteral("cpp"), QStringLiteral("python"), QStringLiteral("javascript"),
        QStringLiteral("typescript"), QStringLiteral("java"), QStringLiteral("bash"), QStringLiteral("shell"),
        QStringLiteral("json"), QStringLiteral("sql"), QStringLiteral("xml"), QStringLiteral("css"),
    };
    return languages;
}

constexpr auto kScriptWorkerMathUnavailable = "公式引擎不可用";

// Throws when the resource is missing, so it has to be called where std::exception is caught.
QString scriptWorkerRead(const QString& name)
{
    QFile file(QStringLiteral(":/script/") + name);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("script resource missing: " + name.toStdString());
    }
    return QString::fromUtf8(file.readAll());
}

// Evaluates a CommonJS module (highlight.js ships its grammars that way) and returns its exports.
QJSValue scriptWorkerModule(QJSEngine& engine, const QString& name)
{
    const QString source = QStringLiteral("(function (module, exports) {\n") + scriptWorkerRead(name)
        + QStringLiteral("\n})");
    QJSValue factory = engine.evaluate(source, name);
    if (factory.isError()) {
        throw std::runtime_error("cannot evaluate " + name.toStdString() + ": " + factory.toString().toStdString());
    }
    QJSValue module = engine.newObject();
    module.setProperty(QStringLiteral("exports"), engine.newObject());
    const QJSValue result = factory.call({ module, module.property(QStringLiteral("exports")) });
    if (result.isError()) {
        throw std::runtime_error("cannot load " + name.toStdString() + ": " + result.toString().toStdString());
    }
    // Read again from the module, since a script may have replaced module.exports instead of
    // filling the object it was given.
    return module.property(QStringLiteral("exports"));
}

} // namespace

// Defined here, where QJSEngine is a complete type, which the unique_ptr member needs to delete
// it. The QJSValue members are declared after the engine and so are destroyed before it.
ScriptWorker::ScriptWorker() = default;

ScriptWorker::~ScriptWorker() = default;

// Made at first use and not in the constructor, which runs on the thread that creates the worker,
// before the move to its own.
QJSEngine& ScriptWorker::engine()
{
    if (!_engine) {
        _engine = std::make_unique<QJSEngine>();
        _engine->installExtensions(QJSEngine::ConsoleExtension);
    }
    return *_engine;
}

// The path only names the script in error messages; the source comes separately, so require() can
// patch it first.
QJSValue ScriptWorker::evaluateResource(const QString& path, const QString& source)
{
    QJSValue result = engine().evaluate(source, path);
    if (result.isError()) {
        throw std::runtime_error("cannot evaluate " + path.toStdString() + ": " + result.toString().toStdString());
    }
    return result;
}

void ScriptWorker::require(const QString& file)
{
    // MathJax names components by their path under its folder ("mathjax/input/tex-full.js").
    if (!scriptWorkerMathFiles().contains(file)) {
        // throwError() only marks the error for the script, which sees it once this method
        // returns; C++ goes on running, hence the return.
        engine().throwError(QStringLiteral("unknown MathJax component: ") + file);
        return;
    }
    // A C++ exception must not pass through the script engine's frames, so it is turned into a
    // script error here.
    try {
        QString source = scriptWorkerRead(file);
        if (file == QLatin1StringView("mathjax/core.js")) {
            source = patchMathJaxCore(std::move(source));
        }
        evaluateResource(file, source);
    } catch (const std::exception& error) {
        qCCritical(lcMarkdownScript) << error.what();
        engine().throwError(QString::fromUtf8(error.what()));
    }
}

bool ScriptWorker::loadMath()
{
    if (_math != LoadState::NotLoaded) {
        return _math == LoadState::Loaded;
    }
    // Failed until proven otherwise: an exception anywhere below leaves this state, and later
    // calls return at once.
    _math = LoadState::Failed;
    try {
        QJSEngine& js = engine();
        auto* host = new ScriptHost([this](const QString& file) { require(file); }, [this] { markReady(); });
        host->setParent(this);
        // The worker deletes the host as its child, so the engine's garbage collector must leave
        // it alone.
        QJSEngine::setObjectOwnership(host, QJSEngine::CppOwnership);
        // In place before the two scripts run, as they reach require() and markReady() only
        // through this object.
        js.globalObject().setProperty(QStringLiteral("kestrineHost"), js.newQObject(host));
        evaluateResource(QStringLiteral("kestrine/math_setup.js"), scriptWorkerRead(QStringLiteral("kestrine/math_setup.js")));
        evaluateResource(QStringLiteral("mathjax/startup.js"), scriptWorkerRead(QStringLiteral("mathjax/startup.js")));
        // The loader works through promises, whose jobs the engine posts as events to this thread.
        QAbstractEventDispatcher* dispatcher = QThread::currentThread()->eventDispatcher();
        // Each pass runs the jobs now waiting, which may post more. A pass that finds none returns
        // false, so a start-up that stalls ends the loop instead of hanging it, and the flag below
        // tells the two endings apart.
        while (!_mathReady && dispatcher && dispatcher->processEvents(QEventLoop::AllEvents)) {
        }
        if (!_mathReady) {
            throw std::runtime_error("MathJax did not finish its start-up");
        }
        _typeset = js.globalObject().property(QStringLiteral("kestrineTypeset"));
        _math = LoadState::Loaded;
    } catch (const std::exception& error) {
        qCCritical(lcMarkdownScript) << "MathJax cannot start:" << error.what();
    }
    return _math == LoadState::Loaded;
}

MathSvg ScriptWorker::typeset(const QString& tex, bool display)
{
    if (!loadMath()) {
        return { .svg = {}, .error = QString::fromUtf8(kScriptWorkerMathUnavailable) };
    }
    const QJSValue result = _typeset.call({ QJSValue(tex), QJSValue(display) });
    if (result.isError()) {
        // A throw inside MathJax (not a TeX error, which formatError reports) is shown like one.
        return { .svg = {}, .error = result.property(QStringLiteral("message")).toString() };
    }
    // The script has to set this property on success too, as an empty string: a missing one would
    // read as the text "undefined" and count as an error.
    const QString error = result.property(QStringLiteral("error")).toString();
    if (!error.isEmpty()) {
        return { .svg = {}, .error = error };
    }
    return { .svg = result.property(QStringLiteral("svg")).toString(), .error = {} };
}

bool ScriptWorker::loadHighlight()
{
    if (_highlight != LoadState::NotLoaded) {
        return _highlight == LoadState::Loaded;
    }
    _highlight = LoadState::Failed;
    try {
        QJSEngine& js = engine();
        _hljs = scriptWorkerModule(js, QStringLiteral("highlight/core.js"));
        QJSValue registerLanguage = _hljs.property(QStringLiteral("registerLanguage"));
        for (const QString& language : scriptWorkerLanguages()) {
            const QJSValue grammar = scriptWorkerModule(js, QStringLiteral("highlight/languages/%1.js").arg(language));
            // Called with the library object as its "this", as a script's own
            // hljs.registerLanguage(...) would be.
            const QJSValue done = registerLanguage.callWithInstance(_hljs, { QJSValue(language), grammar });
            if (done.isError()) {
                throw std::runtime_error("cannot register " + language.toStdString());
            }
        }
        evaluateResource(QStringLiteral("kestrine/highlight_setup.js"),
            scriptWorkerRead(QStringLiteral("kestrine/highlight_setup.js")));
        _highlightRuns = js.globalObject().property(QStringLiteral("kestrineHighlight"));
        _highlight = LoadState::Loaded;
    } catch (const std::exception& error) {
        qCCritical(lcMarkdownScript) << "highlight.js cannot start:" << error.what();
    }
    return _highlight == LoadState::Loaded;
}

std::optional<QList<CodeRun>> ScriptWorker::highlight(const QString& code, const QString& language)
{
    // The language is tested first, so code without one never causes the library to load.
    if (language.isEmpty() || !loadHighlight()) {
        return std::nullopt;
    }
    const QJSValue runs = _highlightRuns.call({ _hljs, QJSValue(code), QJSValue(language) });
    if (runs.isError()) {
        qCWarning(lcMarkdownScript) << "highlighting failed:" << runs.toString();
        return std::nullopt;
    }
    if (!runs.isArray()) {
        return std::nullopt;
    }
    const int count = runs.property(QStringLiteral("length")).toInt();
    QList<CodeRun> out;
    out.reserve(count / 3);
    // The array is flat, three entries to a run: [0, 3, "keyword", 4, 1, "number"] has a count of
    // 6 and gives two runs, the first at 0 with length 3. An incomplete group at the end is
    // skipped: with a count of 7, i = 6 fails the test, as 8 is not below 7.
    for (int i = 0; i + 2 < count; i += 3) {
        out.append({ .start = runs.property(i).toInt(),
            .length = runs.property(i + 1).toInt(),
            .scope = runs.property(i + 2).toString() });
    }
    return out;
}

} // namespace kestrine
