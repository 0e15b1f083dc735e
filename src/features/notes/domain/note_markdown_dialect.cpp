#include "features/notes/domain/note_markdown_dialect.h"

#include "core/text/text_util.h"

#include <algorithm>

namespace kestrine {

namespace {

bool noteIsLineTerminator(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0x2028) || c == QChar(0x2029);
}

bool noteIsWordCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_';
}

QString noteTrimStart(const QString& line)
{
    qsizetype i = 0;
    while (i < line.size() && text::isWhitespace(line[i])) {
        ++i;
    }
    return line.mid(i);
}

} // namespace

QString noteTitleOf(const QString& text, const QString& noteId)
{
    const qsizetype newline = text.indexOf(QLatin1Char('\n'));
    const QString first = text::trim(newline < 0 ? text : text.left(newline));
    if (first.startsWith(QLatin1String("# "))) {
        return first.mid(2);
    }
    return noteId;
}

std::vector<NoteCardBlock> parseNoteCardBlocks(const QString& text)
{
    // Read by hand as the expression "(?:^|\n)(:::card\s+(\w+)\s*\n)([\s\S]*?)\n?:::" matches with
    // the multi-line flag, all matches from left to right: "^" holds at the text's start and after
    // any of the four line terminators, "\s" is ECMAScript's whitespace and "\w" ASCII. A regular
    // expression engine would refuse the whole text for one lone surrogate anywhere in it, and
    // every block with it.
    std::vector<NoteCardBlock> blocks;
    const QLatin1StringView head(":::card");
    const qsizetype size = text.size();
    qsizetype from = 0;
    for (qsizetype at = text.indexOf(head, from); at >= 0; at = text.indexOf(head, from)) {
        from = at + 1;
        // The line break before ":::card" belongs to the block.
        qsizetype start = at;
        if (at > 0 && text[at - 1] == QLatin1Char('\n')) {
            start = at - 1;
        } else if (at > 0 && !noteIsLineTerminator(text[at - 1])) {
            continue;
        }
        // One or more blanks, the kind, and blanks up to the last line break among them; the
        // blank lines after the opening line belong to it.
        qsizetype i = at + head.size();
        const qsizetype blanks = i;
        while (i < size && text::isWhitespace(text[i])) {
            ++i;
        }
        const qsizetype kindStart = i;
        while (i < size && noteIsWordCharacter(text[i])) {
            ++i;
        }
        if (blanks == kindStart || kindStart == i) {
            continue;
        }
        const qsizetype kindEnd = i;
        qsizetype opened = -1;
        while (i < size && text::isWhitespace(text[i])) {
            if (text[i] == QLatin1Char('\n')) {
                opened = i + 1;
            }
            ++i;
        }
        if (opened < 0) {
            continue;
        }
        // The body runs to the first ":::" after the opening; a line break right before it is not
        // part of the body.
        const qsizetype close = text.indexOf(QLatin1String(":::"), opened);
        if (close < 0) {
            break;
        }
        const qsizetype bodyEnd = close > opened && text[close - 1] == QLatin1Char('\n') ? close - 1 : close;
        blocks.push_back(NoteCardBlock {
            .kind = text.mid(kindStart, kindEnd - kindStart),
            .body = text::trim(text.mid(opened, bodyEnd - opened)),
            .start = int(start),
            .end = int(close + 3),
        });
        from = close + 3;
    }
    return blocks;
}

NoteCardKind noteCardKindOf(const QString& kind)
{
    if (kind == QLatin1String("translation")) {
        return NoteCardKind::Translation;
    }
    if (kind == QLatin1String("vocabulary")) {
        return NoteCardKind::Vocabulary;
    }
    return NoteCardKind::Analysis;
}

QString noteCardTitle(NoteCardKind kind)
{
    switch (kind) {
    case NoteCardKind::Translation:
        return QStringLiteral("AI 翻译");
    case NoteCardKind::Vocabulary:
        return QStringLiteral("词库识别");
    case NoteCardKind::Analysis:
        break;
    }
    return QStringLiteral("AI 解析");
}

bool NoteVocabularyBody::hasList() const
{
    return std::any_of(listLines.begin(), listLines.end(), [](const QString& line) { return !text::isBlank(line); });
}

NoteVocabularyBody parseNoteVocabularyBody(const QString& body)
{
    const QStringList lines = body.split(QLatin1Char('\n'));
    qsizetype listStart = lines.size();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (noteTrimStart(lines[i]).startsWith(QLatin1String("- "))) {
            listStart = i;
            break;
        }
    }
    QStringList header;
    for (qsizetype i = 0; i < listStart; ++i) {
        QString line = noteTrimStart(lines[i]);
        if (line.startsWith(QLatin1Char('>'))) {
            line = noteTrimStart(line.mid(1));
        }
        line = text::trim(line);
        if (!line.isEmpty()) {
            header.append(line);
        }
    }
    NoteVocabularyBody result;
    for (const QString& piece : header.join(QLatin1Char(' ')).split(QLatin1Char('/'))) {
        const QString chunk = text::trim(piece);
        if (!chunk.isEmpty()) {
            result.chunks.append(chunk);
        }
    }
    result.listLines = lines.mid(listStart);
    return result;
}

std::optional<NoteMarkerType> noteMarkerTypeFromKey(const QString& key)
{
    if (key == QLatin1String("vocabulary")) {
        return NoteMarkerType::Vocabulary;
    }
    if (key == QLatin1String("main")) {
        return NoteMarkerType::Main;
    }
    if (key == QLatin1String("clause")) {
        return NoteMarkerType::Clause;
    }
    if (key == QLatin1String("phrase")) {
        return NoteMarkerType::Phrase;
    }
    if (key.startsWith(QLatin1String("marker"))) {
        return NoteMarkerType::Marker;
    }
    return std::nullopt;
}

std::optional<NoteAnchor> parseNoteAnchorAt(const QString& text, int position, int* readEnd)
{
    return NoteAnchorReader(text).at(position, readEnd);
}

int NoteForwardSearch::next(QStringView text, int from)
{
    if (_from < 0 || from < _from || (_found >= 0 && from > _found)) {
        _from = from;
        _found = int(text.indexOf(_needle, from));
    }
    return _found;
}

const NoteAnchorReader::Target& NoteAnchorReader::target(int at)
{
    if (_target.at == at) {
        return _target;
    }
    // Read by hand, as the three expressions "\[([^\]]+)\]\(#vx-learning-marker-(\d+)\)",
    // "\[([^\]]+)\]\(#vx-learning-([^)]+)\)" and "\[([^\]]+)\]\(#vx-annotation-[^)]+\)" go on
    // after the label's "]": each target runs to its first ")". A regular expression engine would
    // also check the whole rest of the text for valid UTF-16 on every try, which costs a scan of the
    // note per "[" and fails every anchor before a lone surrogate.
    Target result { .at = at, .read = at };
    const int size = int(_text.size());
    const auto readTo = [&result](qsizetype end) { result.read = std::max(result.read, int(end)); };
    // Whether the target starts with `head`, looked at up to the first character that differs.
    const auto startsWith = [&](QLatin1StringView head) {
        const int length = int(head.size());
        int same = 0;
        while (same < length && at + same < size && _text[at + same] == QLatin1Char(head[same])) {
            ++same;
        }
        readTo(same < length ? at + same + 1 : at + length);
        return same == length;
    };
    // The fixed start of a span or an annotation, then one or more characters up to ")"; the
    // position of that ")", or -1.
    const auto paren = [&](QLatin1StringView head) -> int {
        if (!startsWith(head)) {
            return -1;
        }
        const int first = at + int(head.size());
        const int found = _paren.next(_text, first);
        readTo(found < 0 ? size + 1 : found + 1);
        return found > first ? found : -1;
    };
    const QLatin1StringView markerHead("(#vx-learning-marker-");
    const QLatin1StringView spanHead("(#vx-learning-");
    if (startsWith(markerHead)) {
        const int first = at + int(markerHead.size());
        int digits = first;
        while (digits < size && _text[digits] >= QLatin1Char('0') && _text[digits] <= QLatin1Char('9')) {
            ++digits;
        }
        readTo(digits + 1);
        if (digits > first && digits < size && _text[digits] == QLatin1Char(')')) {
            bool ok = false;
            const qint64 number = QStringView(_text).sliced(first, digits - first).toLongLong(&ok);
            result.anchor = NoteAnchor {
                .kind = NoteAnchor::Kind::LearningMarker, .markerNumber = ok ? number : 0, .end = digits + 1
            };
        }
    }
    if (!result.anchor) {
        if (const int end = paren(spanHead); end >= 0) {
            const int keyStart = at + int(spanHead.size());
            result.anchor = NoteAnchor {
                .kind = NoteAnchor::Kind::LearningSpan, .key = _text.mid(keyStart, end - keyStart), .end = end + 1
            };
        } else if (const int end = paren(QLatin1StringView("(#vx-annotation-")); end >= 0) {
            result.anchor = NoteAnchor { .kind = NoteAnchor::Kind::Annotation, .end = end + 1 };
        }
    }
    _target = std::move(result);
    return _target;
}

std::optional<NoteAnchor> NoteAnchorReader::at(int position, int* readEnd)
{
    const int size = int(_text.size());
    const auto miss = [readEnd](int read) -> std::optional<NoteAnchor> {
        if (readEnd) {
            *readEnd = read;
        }
        return std::nullopt;
    };
    if (position < 0 || position >= size || _text[position] != QLatin1Char('[')) {
        return miss(position + 1);
    }
    // The label runs to the first "]", and holds at least one character.
    const int close = _bracket.next(_text, position + 1);
    if (close < 0) {
        return miss(size + 1);
    }
    if (close == position + 1) {
        return miss(close + 1);
    }
    const Target& found = target(close + 1);
    if (!found.anchor) {
        return miss(found.read);
    }
    NoteAnchor anchor = *found.anchor;
    anchor.label = _text.mid(position + 1, close - position - 1);
    anchor.start = position;
    if (anchor.kind == NoteAnchor::Kind::LearningMarker) {
        const int paragraphEnd = _paragraph.next(_text, anchor.end);
        anchor.blockEnd = paragraphEnd < 0 ? size : paragraphEnd;
    } else {
        anchor.blockEnd = anchor.end;
    }
    return anchor;
}

} // namespace kestrine
