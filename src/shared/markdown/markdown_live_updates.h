#pragma once

#include "shared/markdown/math/math_types.h"

#include <QHash>
#include <QObject>
#include <QSet>

class QTextDocument;

namespace kestrine {

// Fills in a document's formula placeholders when the math worker answers: each source becomes its
// picture (or its error text). One per document (a child of it,
// so it goes with the document); it finds placeholders by their properties, so a caller may add or
// move its own content around them in the meantime. Answers that arrive together are applied in
// one edit.
class MarkdownLiveUpdates final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MarkdownLiveUpdates)

public:
    static MarkdownLiveUpdates* of(QTextDocument* document);

    void expectMath(const QString& key) { _mathKeys.insert(key); }
    int nextSerial() { return ++_serial; }
    // True while the document still waits for an answer.
    bool isPending() const { return !_mathKeys.isEmpty(); }

signals:
    // After placeholders were replaced.
    void updated();

private:
    explicit MarkdownLiveUpdates(QTextDocument* document);

    void mathArrived(const QString& key, const MathPicture& picture);
    void scheduleFlush();
    void flush();

    QTextDocument* _document;
    QSet<QString> _mathKeys;
    QHash<QString, MathPicture> _readyMath;
    bool _flushQueued = false;
    int _serial = 0;
};

} // namespace kestrine
