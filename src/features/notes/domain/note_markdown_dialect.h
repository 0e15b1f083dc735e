#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <vector>

namespace kestrine {

// The text forms a note gives meaning to on top of common markdown: the title line, AI result
// cards, learning and annotation anchors. Pure functions over the note text; positions are UTF-16
// code units.

// The title of a note: the first line, trimmed, after its "# " when it begins with one; else the
// note id.
QString noteTitleOf(const QString& text, const QString& noteId);

// One ":::card <kind>" … ":::" block. `start`/`end` span the whole match, including the line break
// before ":::card" when there is one.
struct NoteCardBlock {
    QString kind {};
    QString body {}; // trimmed
    int start = 0;
    int end = 0;

    bool operator==(const NoteCardBlock&) const = default;
};

// The card blocks of a note text, in text order.
std::vector<NoteCardBlock> parseNoteCardBlocks(const QString& text);

enum class NoteCardKind { Translation, Vocabulary, Analysis };
NoteCardKind noteCardKindOf(const QString& kind);
// "AI 翻译", "词库识别" or "AI 解析".
QString noteCardTitle(NoteCardKind kind);

// The body of a vocabulary card: the chunks of its header and its word list.
struct NoteVocabularyBody {
    QStringList chunks;
    QStringList listLines;

    // Whether the list has a line that is not blank.
    bool hasList() const;
};
NoteVocabularyBody parseNoteVocabularyBody(const QString& body);

// The kinds of learning span, in their order.
enum class NoteMarkerType { Vocabulary, Main, Clause, Phrase, Marker };
// "vocabulary", "main", "clause", "phrase"; any key beginning with "marker" is Marker; else none.
std::optional<NoteMarkerType> noteMarkerTypeFromKey(const QString& key);

// A learning or annotation anchor starting at a "[".
struct NoteAnchor {
    enum class Kind { LearningMarker, LearningSpan, Annotation };
    Kind kind = Kind::LearningSpan;
    QString label {};
    // The span's key (learning span only).
    QString key {};
    // The marker number (learning marker only); 0 when the digits do not fit.
    qint64 markerNumber = 0;
    int start = 0;
    // Just after the link's ")".
    int end = 0;
    // Learning marker only: the end of its block (the next "\n\n" after the link, or the text's end).
    int blockEnd = 0;
};

// The anchor that begins at `position` (which holds "["), if any; the learning marker form is tried
// first, then the learning span, then the annotation. When there is none, `readEnd` (if given) gets
// where the characters that decided so end: no change at or after it can make an anchor there. It
// is past the text's end (text.size() + 1) when text added at the end could still complete one.
std::optional<NoteAnchor> parseNoteAnchorAt(const QString& text, int position, int* readEnd = nullptr);

// The first `needle` at or after a position of a text, for positions that mostly go forward: a
// search within the stretch the last one crossed gives its answer again, so a scan from many
// starts reads the text once.
class NoteForwardSearch final {
public:
    explicit NoteForwardSearch(QStringView needle)
        : _needle(needle)
    {
    }

    // The position, or -1 when there is none.
    int next(QStringView text, int from);

private:
    QStringView _needle;
    int _from = -1;
    int _found = -1;
};

// Reads the anchors at many "[" of one text, front to back, as parseNoteAnchorAt does. Every "["
// before the same "]" shares what follows that "]", so it reads a text of unclosed labels or
// unfinished targets once instead of once per "[". Positions may go back, at some cost; the text
// must stay unchanged while the reader lives.
class NoteAnchorReader final {
public:
    explicit NoteAnchorReader(const QString& text)
        : _text(text)
    {
    }

    std::optional<NoteAnchor> at(int position, int* readEnd = nullptr);

private:
    // What a link target starting at one place (just after its "]") reads as.
    struct Target {
        int at = -1;
        std::optional<NoteAnchor> anchor; // label, start and blockEnd not yet filled in
        int read = 0; // just past the last character looked at
    };

    const Target& target(int at);

    const QString& _text;
    NoteForwardSearch _bracket { u"]" };
    NoteForwardSearch _paren { u")" };
    NoteForwardSearch _paragraph { u"\n\n" };
    Target _target;
};

} // namespace kestrine
