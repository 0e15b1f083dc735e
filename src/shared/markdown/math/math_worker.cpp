#include "shared/markdown/math/math_worker.h"

#include "shared/markdown/math/math_host.h"
#include "shared/markdown/math/math_picture.h"
#include "shared/markdown/math/mathjax_patch.h"

#include <QAbstractEventDispatcher>
#include <QFile>
#include <QJSEngine>
#include <QLoggingCategory>
#include <QThread>

#include <exception>
#include <mutex>

namespace kestrine {

Q_LOGGING_CATEGORY(lcMarkdownMath, "kestrine.markdown.math", QtWarningMsg)

namespace {

// The MathJax components the loader may ask for, under the resource's "mathjax/" folder.
const QStringList& mathWorkerMathFiles()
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

constexpr auto kMathWorkerMathUnavailable = "公式引擎不可用";

QLoggingCategory::CategoryFilter g_mathWorkerPreviousFilter = nullptr;

// Loading MathJax makes Qt's script compiler print notes about the minified code ("used before its
// declaration"): noise, and printing them doubles the start-up time.
void mathWorkerLoggingFilter(QLoggingCategory* category)
{
    if (g_mathWorkerPreviousFilter) {
        g_mathWorkerPreviousFilter(category);
    }
    if (qstrcmp(category->categoryName(), "qt.qml.compiler") == 0) {
        category->setEnabled(QtDebugMsg, false);
        category->setEnabled(QtInfoMsg, false);
        category->setEnabled(QtWarningMsg, false);
    }
}

void mathWorkerSilenceCompiler()
{
    static std::once_flag once;
    std::call_once(once, [] { g_mathWorkerPreviousFilter = QLoggingCategory::installFilter(mathWorkerLoggingFilter); });
}

QString mathWorkerRead(const QString& name)
{
    QFile file(QStringLiteral(":/script/") + name);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("MathJax resource missing: " + name.toStdString());
    }
    return QString::fromUtf8(file.readAll());
}

} // namespace

MathWorker::MathWorker() = default;

MathWorker::~MathWorker() = default;

void MathWorker::post(const MathRequest& request, Answer answer)
{
    std::lock_guard lock(_mutex);
    _queue.emplace_back(request, std::move(answer));
    if (!_drainPosted) {
        _drainPosted = true;
        QMetaObject::invokeMethod(this, &MathWorker::drain, Qt::QueuedConnection);
    }
}

void MathWorker::drain()
{
    if (_draining) {
        return;
    }
    _draining = true;
    while (true) {
        std::pair<MathRequest, Answer> job;
        {
            std::lock_guard lock(_mutex);
            if (_queue.empty()) {
                _drainPosted = false;
                break;
            }
            job = std::move(_queue.front());
            _queue.pop_front();
        }
        const MathSvg svg = typeset(job.first.tex, job.first.display);
        job.second(job.first, svg, drawMathPicture(svg, job.first));
    }
    _draining = false;
}

QJSEngine& MathWorker::engine()
{
    if (!_engine) {
        mathWorkerSilenceCompiler();
        _engine = std::make_unique<QJSEngine>();
        _engine->installExtensions(QJSEngine::ConsoleExtension);
    }
    return *_engine;
}

void MathWorker::evaluateResource(const QString& path, const QString& source)
{
    const QJSValue result = engine().evaluate(source, path);
    if (result.isError()) {
        throw std::runtime_error("cannot evaluate " + path.toStdString() + ": " + result.toString().toStdString());
    }
}

void MathWorker::require(const QString& file)
{
    // MathJax names components by their path under its folder ("mathjax/input/tex-full.js").
    if (!mathWorkerMathFiles().contains(file)) {
        engine().throwError(QStringLiteral("unknown MathJax component: ") + file);
        return;
    }
    try {
        QString source = mathWorkerRead(file);
        if (file == QLatin1StringView("mathjax/core.js")) {
            source = patchMathJaxCore(std::move(source));
        }
        evaluateResource(file, source);
    } catch (const std::exception& error) {
        qCCritical(lcMarkdownMath) << error.what();
        engine().throwError(QString::fromUtf8(error.what()));
    }
}

bool MathWorker::loadMath()
{
    if (_math != LoadState::NotLoaded) {
        return _math == LoadState::Loaded;
    }
    _math = LoadState::Failed;
    try {
        QJSEngine& js = engine();
        auto* host = new MathHost([this](const QString& file) { require(file); }, [this] { _mathReady = true; });
        host->setParent(this);
        QJSEngine::setObjectOwnership(host, QJSEngine::CppOwnership);
        js.globalObject().setProperty(QStringLiteral("kestrineHost"), js.newQObject(host));
        evaluateResource(
            QStringLiteral("kestrine/math_setup.js"), mathWorkerRead(QStringLiteral("kestrine/math_setup.js")));
        evaluateResource(QStringLiteral("mathjax/startup.js"), mathWorkerRead(QStringLiteral("mathjax/startup.js")));
        // The loader works through promises, whose jobs the engine posts as events to this thread.
        QAbstractEventDispatcher* dispatcher = QThread::currentThread()->eventDispatcher();
        while (!_mathReady && dispatcher && dispatcher->processEvents(QEventLoop::AllEvents)) { }
        if (!_mathReady) {
            throw std::runtime_error("MathJax did not finish its start-up");
        }
        _typeset = js.globalObject().property(QStringLiteral("kestrineTypeset"));
        _math = LoadState::Loaded;
    } catch (const std::exception& error) {
        qCCritical(lcMarkdownMath) << "MathJax cannot start:" << error.what();
    }
    return _math == LoadState::Loaded;
}

MathSvg MathWorker::typeset(const QString& tex, bool display)
{
    if (!loadMath()) {
        return { .svg = {}, .error = QString::fromUtf8(kMathWorkerMathUnavailable) };
    }
    const QJSValue result = _typeset.call({ QJSValue(tex), QJSValue(display) });
    if (result.isError()) {
        // A throw inside MathJax (not a TeX error, which formatError reports) is shown like one.
        return { .svg = {}, .error = result.property(QStringLiteral("message")).toString() };
    }
    const QString error = result.property(QStringLiteral("error")).toString();
    if (!error.isEmpty()) {
        return { .svg = {}, .error = error };
    }
    return { .svg = result.property(QStringLiteral("svg")).toString(), .error = {} };
}

} // namespace kestrine
