#include "shared/markdown/markdown_live_updates.h"

#include "shared/markdown/markdown_formats.h"
#include "shared/markdown/markdown_inserts.h"
#include "shared/markdown/script/markdown_scripts.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>

namespace kestrine {

MarkdownLiveUpdates* MarkdownLiveUpdates::of(QTextDocument* document)
{
    if (auto* existing = document->findChild<MarkdownLiveUpdates*>(QString(), Qt::FindDirectChildrenOnly)) {
        return existing;
    }
    return new MarkdownLiveUpdates(document);
}

MarkdownLiveUpdates::MarkdownLiveUpdates(QTextDocument* document) : QObject(document), _document(document)
{
    MarkdownScripts& scripts = MarkdownScripts::instance();
    connect(&scripts, &MarkdownScripts::mathReady, this, &MarkdownLiveUpdates::mathArrived);
    connect(&scripts, &MarkdownScripts::highlightReady, this, &MarkdownLiveUpdates::codeArrived);
}

void MarkdownLiveUpdates::mathArrived(const QString& key, const MathPicture& picture)
{
    if (_mathKeys.contains(key)) {
        _readyMath.insert(key, picture);
        scheduleFlush();
    }
}

void MarkdownLiveUpdates::codeArrived(const QString& key, const QList<CodeRun>& runs)
{
    if (_codeKeys.contains(key)) {
        _readyCode.insert(key, runs);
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
    QTextCursor edit(_document);
    edit.beginEditBlock();
    flushMath();
    flushCode();
    edit.endEditBlock();
    emit updated();
}

void MarkdownLiveUpdates::flushMath()
{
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
}

void MarkdownLiveUpdates::flushCode()
{
    if (_readyCode.isEmpty()) {
        return;
    }
    QList<QTextFrame*> frames { _document->rootFrame() };
    for (qsizetype i = 0; i < frames.size(); ++i) {
        QTextFrame* frame = frames[i];
        frames.append(frame->childFrames());
        QTextFrameFormat format = frame->frameFormat();
        const QString key = format.stringProperty(kMarkdownCodeKeyProperty);
        if (key.isEmpty() || !_readyCode.contains(key)) {
            continue;
        }
        applyCodeRuns(QTextCursor(_document), frame->firstPosition(), frame->lastPosition() - frame->firstPosition(),
            _readyCode.value(key));
        format.clearProperty(kMarkdownCodeKeyProperty);
        frame->setFrameFormat(format);
    }
    for (auto it = _readyCode.cbegin(); it != _readyCode.cend(); ++it) {
        _codeKeys.remove(it.key());
    }
    _readyCode.clear();
}

} // namespace kestrine
