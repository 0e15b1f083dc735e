#pragma once

#include "shared/markdown/script/script_types.h"

#include <QCache>
#include <QObject>
#include <QSet>

#include <optional>

class QThread;

namespace kestrine {

class ScriptWorker;

// The UI thread's side of the markdown renderer's script engine: caches of typeset formulas and
// highlighted code, and the requests to the one worker thread that owns the engine. The thread
// starts with the first request (never at application start). Nothing here blocks: a request is
// answered later through `mathReady` / `highlightReady`, and the answer is then in the cache.
class MarkdownScripts final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MarkdownScripts)

public:
    // The application's one instance, made on first use and owned by the application object.
    static MarkdownScripts& instance();

    static QString mathKey(const MathRequest& request);
    static QString highlightKey(const QString& code, const QString& language);

    // The formula drawn in the request's look when it was typeset before (in any look).
    std::optional<MathPicture> cachedMath(const MathRequest& request);
    // Typesets the formula on the worker unless it is cached or already asked for.
    void requestMath(const MathRequest& request);

    // The classed runs of a code block when it was highlighted before (empty: nothing to colour).
    std::optional<QList<CodeRun>> cachedHighlight(const QString& code, const QString& language) const;
    void requestHighlight(const QString& code, const QString& language);

    // True while requests are out; `idle` follows when the last answer came in.
    bool isBusy() const { return !_pendingMath.isEmpty() || !_pendingHighlight.isEmpty(); }

signals:
    void mathReady(const QString& key, const kestrine::MathPicture& picture);
    void highlightReady(const QString& key, const QList<kestrine::CodeRun>& runs);
    void idle();

private:
    explicit MarkdownScripts(QObject* parent);
    ~MarkdownScripts() override;

    ScriptWorker* worker();
    void deliverMath(const MathRequest& request, const MathSvg& svg, const MathPicture& picture);
    void deliverHighlight(const QString& key, const QList<CodeRun>& runs);
    void checkIdle();

    QThread* _thread = nullptr;
    ScriptWorker* _worker = nullptr;
    QCache<QString, MathSvg> _svgs;
    QCache<QString, MathPicture> _pictures;
    QCache<QString, QList<CodeRun>> _runs;
    QSet<QString> _pendingMath;
    QSet<QString> _pendingHighlight;
};

} // namespace kestrine
