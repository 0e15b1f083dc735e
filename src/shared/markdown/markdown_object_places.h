#pragma once

#include "core/async/coalesced_call.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

class QTextDocument;

namespace kestrine {

// Where the objects of one kind stand in a document, by a key each carries (a picture's address),
// so that a picture that arrives re-lays out only the lines that show it, every picture that arrived
// in one turn of the event loop at once. A document built a slice at a time notes each slice as it is
// built.
class MarkdownObjectPlaces final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MarkdownObjectPlaces)

public:
    // Objects of `objectType` whose format holds their key as `keyProperty`.
    MarkdownObjectPlaces(QTextDocument* document, int objectType, int keyProperty, QObject* parent);

    // Forgets every place (the document is built anew).
    void clear();
    // Notes the objects of the blocks in [from, to) that start at `from` or later.
    void note(int from, int to);
    // What the objects of `key` show changed: their lines are laid out again on the next turn.
    void changed(const QString& key);

private:
    void relayout();
    bool holds(int position, const QString& key) const;

    QTextDocument* _document;
    int _objectType;
    int _keyProperty;
    QHash<QString, QList<int>> _places;
    QSet<QString> _arrived;
    CoalescedCall _relayout { this, [this] { relayout(); } };
};

} // namespace kestrine
