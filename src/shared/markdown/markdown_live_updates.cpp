#include "shared/markdown/markdown_live_updates.h"

#include "shared/markdown/markdown_formats.h"
#include "shared/markdown/markdown_inserts.h"
#include "shared/markdown/math/math_typesetter.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace kestrine {

MarkdownLiveUpdates* MarkdownLiveUpdates::of(QTextDocument* document)
{
    if (auto* existing = document->findChild<MarkdownLiveUpdates*>(QString(), Qt::FindDirectChildrenOnly)) {
        return existing;
    }
    return new MarkdownLiveUpdates(document);
}

MarkdownLiveUpdates::MarkdownLiveUpdates(QTextDocument* document)
    : QObject(document)
    , _document(document)
{
    connect(&MathTypesetter::instance(), &MathTypesetter::mathReady, this, &MarkdownLiveUpdates::mathArrived);
}

void MarkdownLiveUpdates::mathArrived(const QString& key, const MathPicture& picture)
{
    if (_mathKeys.contains(key)) {
        _readyMath.insert(key, picture);
        scheduleFlush();
    }
}

void MarkdownLiveUpdates::scheduleFlush()
{
    if (!_flushQueued) {
        _flushQueued = true;
        QMetaObject::invokeMethod(this, &MarkdownLiveUpdates::flush, Qt::QueuedConnection);
    }
}

void MarkdownLiveUpdates::flush()
{
    _flushQueued = false;
    if (_readyMath.isEmpty()) {
        return;
    }
    struct Placeholder {
        int position;
        int length;
        QTextCharFormat format;
        QString key;
    };
    QList<Placeholder> found;
    for (QTextBlock block = _document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QString key = fragment.charFormat().stringProperty(kMarkdownMathKeyProperty);
            if (!key.isEmpty() && _readyMath.contains(key)) {
                found.append({ fragment.position(), fragment.length(), fragment.charFormat(), key });
            }
        }
    }
    // From the end, so earlier positions stay valid while pictures replace longer sources.
    QTextCursor cursor(_document);
    cursor.beginEditBlock();
    for (auto it = found.crbegin(); it != found.crend(); ++it) {
        QTextCharFormat base = it->format;
        const QString source = base.stringProperty(kMarkdownSourceProperty);
        base.clearProperty(kMarkdownMathKeyProperty);
        base.clearProperty(kMarkdownMathSerialProperty);
        base.clearProperty(kMarkdownSourceProperty);
        cursor.setPosition(it->position);
        cursor.setPosition(it->position + it->length, QTextCursor::KeepAnchor);
        insertMathPicture(cursor, _readyMath.value(it->key), base, source, it->key);
    }
    for (auto it = _readyMath.cbegin(); it != _readyMath.cend(); ++it) {
        _mathKeys.remove(it.key());
    }
    _readyMath.clear();
    cursor.endEditBlock();
    emit updated();
}

} // namespace kestrine
