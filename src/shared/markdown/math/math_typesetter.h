#pragma once

#include "shared/markdown/math/math_types.h"

#include <QCache>
#include <QObject>
#include <QSet>

#include <memory>
#include <optional>

namespace kestrine {

class MathWorker;
class MathWorkerThread;

// The UI thread's side of formula typesetting: a cache of typeset formulas and drawn pictures, and
// the requests to the one worker thread that owns the script engine. The thread starts with the
// first request (never at application start). Nothing here blocks: a request is answered later
// through `mathReady`, and the answer is then in the cache.
class MathTypesetter final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MathTypesetter)

public:
    // The application's one instance, made on first use and owned by the application object.
    static MathTypesetter& instance();

    // Pictures are cached by TeX, display mode, size, colour and device pixel ratio.
    static QString mathKey(const MathRequest& request);

    // The formula drawn in the request's look, when it was typeset before (in any look: drawing the
    // kept SVG again takes well under a millisecond).
    std::optional<MathPicture> cachedMath(const MathRequest& request);
    // Typesets the formula on the worker unless it is cached or already asked for.
    void requestMath(const MathRequest& request);

    // True while requests are out; `idle` follows when the last answer came in.
    bool isBusy() const { return !_pending.isEmpty(); }

signals:
    void mathReady(const QString& key, const kestrine::MathPicture& picture);
    void idle();

private:
    explicit MathTypesetter(QObject* parent);
    ~MathTypesetter() override;
    void stopThread();
    static void stopBeforeTheApplicationEnds();

    MathWorker& worker();
    void deliver(const MathRequest& request, const MathSvg& svg, const MathPicture& picture);

    std::unique_ptr<MathWorkerThread> _thread;
    QCache<QString, MathSvg> _svgs;
    QCache<QString, MathPicture> _pictures;
    QSet<QString> _pending;
};

} // namespace kestrine
