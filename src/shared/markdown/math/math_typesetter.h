#pragma once

#include "shared/markdown/math/math_types.h"

#include <QCache>
#include <QHash>
#include <QList>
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
//
// Each request is asked for someone (a document's live updates): the worker serves their formulas
// in turns, so one note's slow formulas hold no other's, and what nobody waits for any more (a
// document closed or emptied) is dropped from its queue. A formula is typeset with MathJax's
// definitions as they were after its start-up (see math_setup.js), so its TeX and display mode
// are all its meaning, and the caches are keyed by them.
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
    // Typesets the formula on the worker for `owner` unless it is cached or already asked for (then
    // `owner` waits for it too). Without an owner the request is never withdrawn.
    void requestMath(const MathRequest& request, const QObject* owner = nullptr);
    // `owner` waits for none of its formulas any more: those nobody else waits for are dropped
    // unless the worker is on them already. Safe to call from an owner's destructor, and when the
    // application's typesetter is gone or was never made.
    static void withdraw(const QObject* owner);

    // True while requests are out; `idle` follows when the last answer came in (or the last request
    // out was withdrawn).
    bool isBusy() const { return !_pending.isEmpty(); }

signals:
    void mathReady(const QString& key, const kestrine::MathPicture& picture);
    void idle();

private:
    explicit MathTypesetter(QObject* parent);
    ~MathTypesetter() override;
    void stopThread();
    static void stopBeforeTheApplicationEnds();

    // A request out: the owners waiting for it, and the one whose lane it was posted in.
    struct Pending {
        MathRequest request;
        QList<const QObject*> owners;
        const QObject* lane = nullptr;
    };

    MathWorker& worker();
    void post(const MathRequest& request, const QObject* lane);
    void withdrawOwner(const QObject* owner);
    void deliver(const MathRequest& request, const MathSvg& svg, const MathPicture& picture);

    std::unique_ptr<MathWorkerThread> _thread;
    QCache<QString, MathSvg> _svgs;
    QCache<QString, MathPicture> _pictures;
    QHash<QString, Pending> _pending;
    QHash<const QObject*, QSet<QString>> _keysOf;
};

} // namespace kestrine
