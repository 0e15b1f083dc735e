#pragma once

#include "shared/markdown/math/math_types.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <vector>

class QTextCursor;
class QTextDocument;

namespace kestrine {

// Fills in a document's formula placeholders when the math worker answers: each source becomes its
// picture (or its source, in the error colour, when it was not typeset). One per document (a child
// of it, so it goes with the document). Answers that arrive together are applied in one edit. It
// asks the typesetter for the document's formulas; when the document goes, or is emptied to be
// built anew, the formulas it no longer shows are withdrawn from the worker's queue.
//
// The worker answers one formula at a time, so answers mostly come one per event-loop turn: each
// placeholder's place is kept (where it was put, moved by the length every placed formula before it
// took or gave, summed in a Fenwick tree), so an answer costs a few lookups whatever the document's
// size. The place is checked before it is used (the placeholder's serial at both its ends): a caller
// may add or move content meanwhile, and then the document is gone over once to find every
// placeholder anew.
//
// An edit costs Qt's layout a step for every block after it (it moves them all: 5.9 ms an edit at the
// top of 8 000 laid-out blocks), so answers are held until as many have come as a 64th of the
// document's blocks, or all it waits for, or until some time has passed since the last placing:
// 50 ms, or eight times what that placing took.
class MarkdownLiveUpdates final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MarkdownLiveUpdates)

public:
    static MarkdownLiveUpdates* of(QTextDocument* document);
    ~MarkdownLiveUpdates() override;

    // A placeholder of `length` characters about to be put at `position`, waiting for `key`.
    void expectMath(const QString& key, int serial, int position, int length);
    int nextSerial() { return ++_serial; }
    // `change` characters were put in at `position` (outside every placeholder): the places after it
    // move with them, so the next answer finds its place without going over the document.
    void textInserted(int position, int change);
    // True while the document still waits for an answer.
    bool isPending() const { return !_mathKeys.isEmpty(); }
    // The keys of the placeholders still shown, in the order of their first (for the tests and the
    // benches, which answer them themselves).
    QStringList awaitedKeys() const;
    // How many times the document was gone over to find its placeholders (for the tests).
    int searches() const { return _searches; }

signals:
    // After placeholders were replaced.
    void updated();

private:
    explicit MarkdownLiveUpdates(QTextDocument* document);

    struct Place {
        QString key;
        int serial = 0;
        // The source's length; once placed, what took its place.
        int length = 0;
        // The position less the length changes summed before it (`_moves`).
        int base = 0;
        bool placed = false;
    };

    void mathArrived(const QString& key, const MathPicture& picture);
    void contentsChanged(int position, int removed, int added);
    void scheduleFlush();
    void flush();
    int movedBefore(size_t node) const;
    int positionOf(size_t index) const;
    bool isAt(QTextCursor& cursor, const Place& place, int position) const;
    void findPlaces();
    void forgetPlaces();
    void move(size_t index, int change);
    void appendPlace(Place place, int position);

    QTextDocument* _document;
    QSet<QString> _mathKeys;
    QHash<QString, MathPicture> _readyMath;
    bool _flushQueued = false;
    bool _flushing = false;
    int _serial = 0;
    QTimer _hold;
    QElapsedTimer _sinceFlush;
    qint64 _lastFlushMs = 0;

    // The placeholders in document order; a Fenwick tree (1-based) of the length changes, where
    // _moves summed up to an index is what the formulas placed before it moved it by.
    std::vector<Place> _places;
    std::vector<int> _moves;
    QHash<QString, QList<qsizetype>> _placesOfKey;
    // A placeholder was put before another: the order is found anew.
    bool _outOfOrder = false;
    int _searches = 0;
};

} // namespace kestrine
