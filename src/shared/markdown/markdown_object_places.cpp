#include "shared/markdown/markdown_object_places.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace kestrine {

MarkdownObjectPlaces::MarkdownObjectPlaces(QTextDocument* document, int objectType, int keyProperty, QObject* parent)
    : QObject(parent)
    , _document(document)
    , _objectType(objectType)
    , _keyProperty(keyProperty)
{
}

void MarkdownObjectPlaces::clear()
{
    _places.clear();
    _arrived.clear();
}

void MarkdownObjectPlaces::note(int from, int to)
{
    for (QTextBlock block = _document->findBlock(from); block.isValid() && block.position() < to;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            // The block a slice goes on in holds what earlier slices noted.
            if (fragment.position() >= from && format.objectType() == _objectType) {
                _places[format.stringProperty(_keyProperty)].append(fragment.position());
            }
        }
    }
}

void MarkdownObjectPlaces::changed(const QString& key)
{
    if (_places.contains(key)) {
        _arrived.insert(key);
        _relayout.schedule();
    }
}

bool MarkdownObjectPlaces::holds(int position, const QString& key) const
{
    QTextCursor at(_document);
    at.setPosition(position);
    at.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    const QTextCharFormat format = at.charFormat();
    return format.objectType() == _objectType && format.stringProperty(_keyProperty) == key;
}

void MarkdownObjectPlaces::relayout()
{
    // Content put in front of the objects built so far (a long numbered list writes its numbers out
    // once it runs past Qt's lists; a formula's answer takes its source's place): when an object is
    // no longer where it was noted, all are looked for anew.
    const bool moved = std::any_of(_arrived.cbegin(), _arrived.cend(), [&](const QString& key) {
        const QList<int> positions = _places.value(key);
        return std::any_of(positions.cbegin(), positions.cend(), [&](int position) { return !holds(position, key); });
    });
    if (moved) {
        _places.clear();
        note(0, _document->characterCount());
    }
    for (const QString& key : std::as_const(_arrived)) {
        for (const int position : _places.value(key)) {
            _document->markContentsDirty(position, 1);
        }
    }
    _arrived.clear();
}

} // namespace kestrine
