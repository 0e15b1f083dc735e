#include "features/notes/domain/note_markdown_dialect.h"

#include "core/text/text_util.h"

#include <QRegularExpression>

#include <algorithm>

namespace kestrine {

namespace {

// The card pattern as ECMAScript reads it with the multi-line flag: "^" holds at the text's start
// and after any of the four line terminators, "\s" is ECMAScript's whitespace and "\w" ASCII.
const QRegularExpression& noteCardPattern()
{
    static const QRegularExpression pattern(QStringLiteral("(?:^|(?<=[\\n\\r\\x{2028}\\x{2029}])|\\n)"
                                                           "(:::card%1+([A-Za-z0-9_]+)%1*\\n)([\\s\\S]*?)\\n?:::")
                                                .arg(QLatin1String(text::kWhitespaceClass)));
    return pattern;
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
    std::vector<NoteCardBlock> blocks;
    QRegularExpressionMatchIterator it = noteCardPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        blocks.push_back(NoteCardBlock {
            .kind = match.captured(2),
            .body = text::trim(match.captured(3)),
            .start = int(match.capturedStart(0)),
            .end = int(match.capturedEnd(0)),
        });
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
    // Read by hand, as the three expressions "\[([^\]]+)\]\(#vx-learning-marker-(\d+)\)",
    // "\[([^\]]+)\]\(#vx-learning-([^)]+)\)" and "\[([^\]]+)\]\(#vx-annotation-[^)]+\)" match at
    // `position`: the label runs to the first "]", and each target to its first ")". A regular
    // expression engine would also check the whole rest of the text for valid UTF-16 on every try,
    // which costs a scan of the note per "[" and fails every anchor before a lone surrogate.
    const int size = int(text.size());
    // Just past the last character looked at; past the text's end once a look went beyond it.
    int read = position + 1;
    const auto readTo = [&read](qsizetype end) { read = std::max(read, int(end)); };
    const auto miss = [&]() -> std::optional<NoteAnchor> {
        if (readEnd) {
            *readEnd = read;
        }
        return std::nullopt;
    };
    if (position < 0 || position >= size || text[position] != QLatin1Char('[')) {
        return miss();
    }
    const qsizetype close = text.indexOf(QLatin1Char(']'), position + 1);
    readTo(close < 0 ? size + 1 : close + 1);
    if (close <= position + 1) {
        return miss();
    }
    const int target = int(close) + 1;
    const auto label = [&] { return text.mid(position + 1, close - position - 1); };
    // Whether the link target starts with `head`, looked at up to the first character that differs.
    const auto startsWith = [&](QLatin1StringView head) {
        const int length = int(head.size());
        int same = 0;
        while (same < length && target + same < size && text[target + same] == QLatin1Char(head[same])) {
            ++same;
        }
        readTo(same < length ? target + same + 1 : target + length);
        return same == length;
    };
    const QLatin1StringView markerHead("(#vx-learning-marker-");
    if (startsWith(markerHead)) {
        const int first = target + int(markerHead.size());
        int digits = first;
        while (digits < size && text[digits] >= QLatin1Char('0') && text[digits] <= QLatin1Char('9')) {
            ++digits;
        }
        readTo(digits + 1);
        if (digits > first && digits < size && text[digits] == QLatin1Char(')')) {
            NoteAnchor anchor { .kind = NoteAnchor::Kind::LearningMarker, .label = label() };
            bool ok = false;
            const qint64 number = QStringView(text).sliced(first, digits - first).toLongLong(&ok);
            anchor.markerNumber = ok ? number : 0;
            anchor.start = position;
            anchor.end = digits + 1;
            const qsizetype paragraphEnd = text.indexOf(QLatin1String("\n\n"), anchor.end);
            anchor.blockEnd = paragraphEnd < 0 ? size : int(paragraphEnd);
            return anchor;
        }
    }
    // The target of a span or an annotation: its fixed start, then one or more characters up to ")";
    // the position of that ")", or -1.
    const auto paren = [&](QLatin1StringView head) -> qsizetype {
        if (!startsWith(head)) {
            return -1;
        }
        const qsizetype first = target + head.size();
        const qsizetype found = text.indexOf(QLatin1Char(')'), first);
        readTo(found < 0 ? size + 1 : found + 1);
        return found > first ? found : -1;
    };
    const QLatin1StringView spanHead("(#vx-learning-");
    if (const qsizetype end = paren(spanHead); end >= 0) {
        return NoteAnchor { .kind = NoteAnchor::Kind::LearningSpan,
            .label = label(),
            .key = text.mid(target + spanHead.size(), end - target - spanHead.size()),
            .start = position,
            .end = int(end) + 1,
            .blockEnd = int(end) + 1 };
    }
    if (const qsizetype end = paren(QLatin1StringView("(#vx-annotation-")); end >= 0) {
        return NoteAnchor { .kind = NoteAnchor::Kind::Annotation,
            .label = label(),
            .start = position,
            .end = int(end) + 1,
            .blockEnd = int(end) + 1 };
    }
    return miss();
}

} // namespace kestrine
