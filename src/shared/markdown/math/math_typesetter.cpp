/*
 * Answers formula requests from two caches and hands the misses to one worker thread. A request
 * out is filed in `_pending` under its picture key, with `_keysOf` as the reverse index from owner
 * to keys, and is posted in the lane of one owner. The worker's answer is queued back to this
 * object's thread, where deliver() fills both caches, clears both indexes and only then emits the
 * signals. Withdrawing an owner undoes its entries and posts again what others still wait for.
 */
#include "shared/markdown/math/math_typesetter.h"

#include "shared/markdown/math/math_picture.h"
#include "shared/markdown/math/math_worker.h"

#include <QCoreApplication>
#include <QPointer>

namespace kestrine {

namespace {

// Cache limits in KiB: drawn pictures, and the SVG text of typeset formulas.
constexpr int kMathTypesetterPictureKiB = 48 * 1024;
constexpr int kMathTypesetterSvgKiB = 16 * 1024;

// Adding one keeps every cost above zero, so even an error's empty picture counts towards the
// limit. 3000 bytes cost 3.
int mathTypesetterKiB(qsizetype bytes)
{
    return int(bytes / 1024) + 1;
}

// The first letter keeps the two modes apart: "Dx^2" and "Ix^2" are separate entries, as the same
// TeX is typeset differently in each.
QString mathTypesetterSvgKey(const QString& tex, bool display)
{
    return (display ? QStringLiteral("D") : QStringLiteral("I")) + tex;
}

// The pointer turns null when the typesetter is destroyed, so late callers can tell that it has
// gone.
QPointer<MathTypesetter>& mathTypesetterInstance()
{
    static QPointer<MathTypesetter> typesetter;
    return typesetter;
}

} // namespace

MathTypesetter& MathTypesetter::instance()
{
    QPointer<MathTypesetter>& typesetter = mathTypesetterInstance();
    if (!typesetter) {
        typesetter = new MathTypesetter(QCoreApplication::instance());
    }
    return *typesetter;
}

MathTypesetter::MathTypesetter(QObject* parent)
    : QObject(parent)
    , _svgs(kMathTypesetterSvgKiB)
    , _pictures(kMathTypesetterPictureKiB)
{
    qRegisterMetaType<MathPicture>();
}

MathTypesetter::~MathTypesetter()
{
    stopThread();
}

// Shutdown can come here twice, from the post routine and then from the destructor.
void MathTypesetter::stopThread()
{
    if (_thread) {
        // The formula being typeset is interrupted and those still queued are dropped: nobody waits
        // for them any more.
        _thread->stop();
    }
}

// A post routine is a plain function without an object, so the instance is looked up.
void MathTypesetter::stopBeforeTheApplicationEnds()
{
    if (MathTypesetter* typesetter = mathTypesetterInstance()) {
        typesetter->stopThread();
    }
}

// Inline x^2 at em 16, x-height 8, opaque black and ratio 2 gives "0|16|8|4278190080|2|x^2". The
// TeX is joined on after the arg() calls, so a "%1" inside it is not taken for a place marker, and
// as the last field it may contain "|".
QString MathTypesetter::mathKey(const MathRequest& request)
{
    return QStringLiteral("%1|%2|%3|%4|%5|")
               .arg(request.display ? 1 : 0)
               .arg(request.em)
               .arg(request.xHeight)
               .arg(request.color.rgba())
               .arg(request.devicePixelRatio)
        + request.tex;
}

MathWorker& MathTypesetter::worker()
{
    if (!_thread) {
        _thread = std::make_unique<MathWorkerThread>();
        // The worker must be done before the application object goes: the script engine it may be
        // making refuses to start without one (and ends the process). Children of the application,
        // as this typesetter is, are deleted only after it has gone.
        qAddPostRoutine(&MathTypesetter::stopBeforeTheApplicationEnds);
    }
    return _thread->worker();
}

std::optional<MathPicture> MathTypesetter::cachedMath(const MathRequest& request)
{
    const QString key = mathKey(request);
    if (const MathPicture* picture = _pictures.object(key)) {
        return *picture;
    }
    const MathSvg* svg = _svgs.object(mathTypesetterSvgKey(request.tex, request.display));
    if (!svg) {
        return std::nullopt;
    }
    const MathPicture picture = drawMathPicture(*svg, request);
    // The cache owns the new object and deletes it at once if it costs more than the whole limit,
    // so the local copy is what gets returned.
    _pictures.insert(key, new MathPicture(picture), mathTypesetterKiB(picture.image.sizeInBytes()));
    return picture;
}

void MathTypesetter::requestMath(const MathRequest& request, const QObject* owner)
{
    const QString key = mathKey(request);
    // Once the thread has stopped, the request is dropped silently and no mathReady follows. Kept
    // SVGs are not looked at here, so callers do best to try cachedMath() first.
    if (_pictures.contains(key) || (_thread && _thread->isStopped())) {
        return;
    }
    // A second owner joins the request already out; nothing is posted again and the lane stays the
    // first owner's.
    if (const auto pending = _pending.find(key); pending != _pending.end()) {
        if (!pending->owners.contains(owner)) {
            pending->owners.append(owner);
            _keysOf[owner].insert(key);
        }
        return;
    }
    // A null owner is filed like any other, which keeps the request wanted when the others
    // withdraw.
    _pending.insert(key, { .request = request, .owners = { owner }, .lane = owner });
    _keysOf[owner].insert(key);
    post(request, owner);
}

void MathTypesetter::post(const MathRequest& request, const QObject* lane)
{
    worker().post(
        request, MathLane(lane), [this](const MathRequest& asked, const MathSvg& svg, const MathPicture& picture) {
            // The queued call moves the answer to this object's thread, so the caches and indexes
            // need no lock.
            QMetaObject::invokeMethod(
                this, [this, asked, svg, picture] { deliver(asked, svg, picture); }, Qt::QueuedConnection);
        });
}

void MathTypesetter::withdraw(const QObject* owner)
{
    // Going through instance() here would make a typesetter just to withdraw from it.
    if (MathTypesetter* typesetter = mathTypesetterInstance()) {
        typesetter->withdrawOwner(owner);
    }
}

void MathTypesetter::withdrawOwner(const QObject* owner)
{
    const QSet<QString> keys = _keysOf.take(owner);
    if (keys.isEmpty() || !_thread || _thread->isStopped()) {
        return;
    }
    // Owners must be removed before the dropped requests are gone through, since an empty list
    // decides there whether a request is erased or moved. A request that drop() does not return
    // stays pending, perhaps with no owners, until deliver() takes it out.
    for (const QString& key : keys) {
        if (const auto pending = _pending.find(key); pending != _pending.end()) {
            pending->owners.removeAll(owner);
        }
    }
    // What was queued in the owner's lane goes, or moves to the lane of another who waits for it.
    for (const MathRequest& request : _thread->worker().drop(MathLane(owner))) {
        const auto pending = _pending.find(mathKey(request));
        if (pending == _pending.end()) {
            continue;
        }
        if (pending->owners.isEmpty()) {
            _pending.erase(pending);
        } else {
            // If A and B wait and A withdraws, the request is posted again in B's lane.
            pending->lane = pending->owners.first();
            post(pending->request, pending->lane);
        }
    }
    if (_pending.isEmpty()) {
        emit idle();
    }
}

void MathTypesetter::deliver(const MathRequest& request, const MathSvg& svg, const MathPicture& picture)
{
    const QString key = mathKey(request);
    // Errors are cached as well, so a failing formula is not typeset again while its entry lasts.
    // The size is doubled because a QChar takes two bytes.
    _svgs.insert(
        mathTypesetterSvgKey(request.tex, request.display), new MathSvg(svg), mathTypesetterKiB(svg.svg.size() * 2));
    _pictures.insert(key, new MathPicture(picture), mathTypesetterKiB(picture.image.sizeInBytes()));
    // take() removes the entry before any signal, so a slot sees the request as done and may ask
    // for new formulas.
    for (const QObject* owner : _pending.take(key).owners) {
        if (const auto keys = _keysOf.find(owner); keys != _keysOf.end()) {
            keys->remove(key);
            if (keys->isEmpty()) {
                _keysOf.erase(keys);
            }
        }
    }
    emit mathReady(key, picture);
    // Checked after mathReady: if a slot has just made a new request, `idle` waits for that one.
    if (_pending.isEmpty()) {
        emit idle();
    }
}

} // namespace kestrine
