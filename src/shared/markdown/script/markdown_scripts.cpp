/*
 * Keeps the results of the worker's scripts for the UI and asks for those still needed. A request
 * passes the cache and the set of pending keys, then runs as a queued call on the worker thread;
 * its answer returns as a queued call to this object's thread, where a deliver method stores it,
 * clears the pending key and signals. The worker never touches the caches or the sets, so they
 * need no lock. Formulas are cached twice, as SVG and as drawn picture, so a change of look needs
 * no new typesetting.
 */
#include "shared/markdown/script/markdown_scripts.h"

#include "shared/markdown/script/math_picture.h"
#include "shared/markdown/script/script_worker.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QThread>

namespace kestrine {

namespace {

// Cache limits: pictures and SVG text in KiB, highlighted blocks in KiB of code.
constexpr int kMarkdownScriptsPictureKiB = 48 * 1024;
constexpr int kMarkdownScriptsSvgKiB = 16 * 1024;
constexpr int kMarkdownScriptsCodeKiB = 8 * 1024;

// The cost of a cache entry, at least 1, so that even an empty result counts towards the limit: 0
// bytes cost 1, 1024 cost 2, 160000 cost 157.
int markdownScriptsKiB(qsizetype bytes)
{
    return int(bytes / 1024) + 1;
}

QLoggingCategory::CategoryFilter g_markdownScriptsPreviousFilter = nullptr;

// Loading MathJax makes Qt's script compiler print notes about the minified code it cannot optimise.
void markdownScriptsLoggingFilter(QLoggingCategory* category)
{
    // The filter before this one sets the category up first, so the switches below have the last
    // word. It is still null while installFilter() applies this filter to the categories that
    // exist already.
    if (g_markdownScriptsPreviousFilter) {
        g_markdownScriptsPreviousFilter(category);
    }
    if (qstrcmp(category->categoryName(), "qt.qml.compiler") == 0) {
        category->setEnabled(QtDebugMsg, false);
        category->setEnabled(QtInfoMsg, false);
        category->setEnabled(QtWarningMsg, false);
    }
}

// Leaves out size and colour, so one SVG serves each look of a formula: "Dx^2" for display, "Ix^2"
// for inline.
QString markdownScriptsSvgKey(const QString& tex, bool display)
{
    return (display ? QStringLiteral("D") : QStringLiteral("I")) + tex;
}

} // namespace

MarkdownScripts& MarkdownScripts::instance()
{
    // The pointer turns null when the application object deletes its child, so it never dangles.
    static QPointer<MarkdownScripts> scripts;
    if (!scripts) {
        scripts = new MarkdownScripts(QCoreApplication::instance());
    }
    return *scripts;
}

MarkdownScripts::MarkdownScripts(QObject* parent)
    : QObject(parent)
    , _svgs(kMarkdownScriptsSvgKiB)
    , _pictures(kMarkdownScriptsPictureKiB)
    , _runs(kMarkdownScriptsCodeKiB)
{
    qRegisterMetaType<MathRequest>();
    qRegisterMetaType<MathSvg>();
    qRegisterMetaType<MathPicture>();
}

MarkdownScripts::~MarkdownScripts()
{
    // Destroying a QThread that still runs is fatal, so this waits for the job in hand to end.
    if (_thread) {
        _thread->quit();
        _thread->wait();
    }
}

QString MarkdownScripts::mathKey(const MathRequest& request)
{
    // A display formula x^2 in opaque black, em 16, x-height 8, at ratio 2 gives
    // "1|16|8|4278190080|2|x^2". The TeX is added after the arg() calls, as a "%1" inside it would
    // otherwise be taken for a placeholder.
    return QStringLiteral("%1|%2|%3|%4|%5|")
               .arg(request.display ? 1 : 0)
               .arg(request.em)
               .arg(request.xHeight)
               .arg(request.color.rgba())
               .arg(request.devicePixelRatio)
        + request.tex;
}

QString MarkdownScripts::highlightKey(const QString& code, const QString& language)
{
    return language + QLatin1Char('|') + code;
}

ScriptWorker* MarkdownScripts::worker()
{
    if (!_worker) {
        // Installed before the thread starts, so the filter is in place for the first script
        // compiled.
        g_markdownScriptsPreviousFilter = QLoggingCategory::installFilter(markdownScriptsLoggingFilter);
        _thread = new QThread(this);
        _thread->setObjectName(QStringLiteral("markdown-scripts"));
        // Has no parent, because Qt refuses to move an object with a parent to another thread.
        _worker = new ScriptWorker();
        _worker->moveToThread(_thread);
        // The deferred deletion is carried out on the ending thread, so the script engine dies on
        // the thread that used it.
        connect(_thread, &QThread::finished, _worker, &QObject::deleteLater);
        _thread->start(QThread::LowPriority);
    }
    return _worker;
}

std::optional<MathPicture> MarkdownScripts::cachedMath(const MathRequest& request)
{
    const QString key = mathKey(request);
    // Returned as a copy: the cache owns the object and may delete it at the next insert.
    if (const MathPicture* picture = _pictures.object(key)) {
        return *picture;
    }
    const MathSvg* svg = _svgs.object(markdownScriptsSvgKey(request.tex, request.display));
    if (!svg) {
        return std::nullopt;
    }
    // Typeset before in another look: drawing it again is cheap enough for the UI thread.
    const MathPicture picture = drawMathPicture(*svg, request);
    _pictures.insert(key, new MathPicture(picture), markdownScriptsKiB(picture.image.sizeInBytes()));
    return picture;
}

void MarkdownScripts::requestMath(const MathRequest& request)
{
    const QString key = mathKey(request);
    if (_pendingMath.contains(key) || _pictures.contains(key)) {
        return;
    }
    // Marked before the call is queued, so repeated requests for the same look do nothing until
    // deliverMath() removes the key.
    _pendingMath.insert(key);
    ScriptWorker* target = worker();
    QMetaObject::invokeMethod(
        target,
        [this, target, request] {
            const MathSvg svg = target->typeset(request.tex, request.display);
            const MathPicture picture = drawMathPicture(svg, request);
            QMetaObject::invokeMethod(
                this, [this, request, svg, picture] { deliverMath(request, svg, picture); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void MarkdownScripts::deliverMath(const MathRequest& request, const MathSvg& svg, const MathPicture& picture)
{
    const QString key = mathKey(request);
    // Failed formulas are stored too, with their error, so they are not typeset again while
    // cached. QString holds two bytes per character, hence the doubled size.
    _svgs.insert(markdownScriptsSvgKey(request.tex, request.display), new MathSvg(svg),
        markdownScriptsKiB(svg.svg.size() * 2));
    _pictures.insert(key, new MathPicture(picture), markdownScriptsKiB(picture.image.sizeInBytes()));
    // Cleared before the signal, so a handler sees the right isBusy(). The idle check comes after
    // it, as a handler may have made new requests.
    _pendingMath.remove(key);
    emit mathReady(key, picture);
    checkIdle();
}

std::optional<QList<CodeRun>> MarkdownScripts::cachedHighlight(const QString& code, const QString& language) const
{
    if (const QList<CodeRun>* runs = _runs.object(highlightKey(code, language))) {
        return *runs;
    }
    return std::nullopt;
}

void MarkdownScripts::requestHighlight(const QString& code, const QString& language)
{
    const QString key = highlightKey(code, language);
    if (_pendingHighlight.contains(key) || _runs.contains(key)) {
        return;
    }
    _pendingHighlight.insert(key);
    ScriptWorker* target = worker();
    QMetaObject::invokeMethod(
        target,
        [this, target, key, code, language] {
            // An unknown language or a failed run becomes an empty list, which is cached like a
            // result and so not asked for again.
            const QList<CodeRun> runs = target->highlight(code, language).value_or(QList<CodeRun> {});
            QMetaObject::invokeMethod(this, [this, key, runs] { deliverHighlight(key, runs); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void MarkdownScripts::deliverHighlight(const QString& key, const QList<CodeRun>& runs)
{
    _runs.insert(key, new QList<CodeRun>(runs), markdownScriptsKiB(key.size() * 2));
    _pendingHighlight.remove(key);
    emit highlightReady(key, runs);
    checkIdle();
}

void MarkdownScripts::checkIdle()
{
    if (!isBusy()) {
        emit idle();
    }
}

} // namespace kestrine
