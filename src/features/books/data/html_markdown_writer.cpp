#include "features/books/data/html_markdown_writer.h"

#include "core/html/html_node.h"
#include "core/text/text_util.h"
#include "features/books/data/markdown_pieces.h"

#include <QHash>

#include <algorithm>
#include <list>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kestrine {

namespace {

// How deep lists and quotations nest in the markdown: deeper ones are written inside the deepest,
// their words kept (every line carries the marks of all levels it is in).
constexpr size_t kMwMaxContainers = 16;
// The most digits markdown reads in an ordered list's number.
constexpr int kMwMaxNumber = 999999999;

// What an element is to the writer.
enum class MwTag {
    Transparent, // its content, as if it were not there (span, font, a without address, ...)
    Hidden, // never shown: left out with all it holds
    Break,
    Picture,
    Strong,
    Emphasis,
    Link,
    Code,
    Heading,
    Preformatted,
    List,
    Item,
    Quote,
    Table,
    Row,
    Cell,
    Rule,
    Block, // any other element that a browser shows as a block of its own
};

MwTag mwTagOf(const QString& name)
{
    static const QHash<QString, MwTag> tags = [] {
        QHash<QString, MwTag> map;
        // What no browser shows: scripts, styles, templates, the head, the fallback text of frames
        // and embeds, a ruby's parentheses.
        for (const char* hidden :
            { "script", "style", "template", "head", "title", "iframe", "noembed", "noframes", "rp", "datalist" }) {
            map.insert(QString::fromLatin1(hidden), MwTag::Hidden);
        }
        for (const char* block : { "p", "div", "section", "article", "header", "footer", "main", "nav", "aside",
                 "address", "figure", "figcaption", "dl", "dt", "dd", "form", "fieldset", "legend", "details",
                 "summary", "dialog", "hgroup", "center", "search", "option", "optgroup", "body", "html" }) {
            map.insert(QString::fromLatin1(block), MwTag::Block);
        }
        for (const char* list : { "ul", "ol", "menu", "dir" }) {
            map.insert(QString::fromLatin1(list), MwTag::List);
        }
        for (const char* pre : { "pre", "listing", "xmp", "plaintext" }) {
            map.insert(QString::fromLatin1(pre), MwTag::Preformatted);
        }
        for (int level = 1; level <= 6; ++level) {
            map.insert(QStringLiteral("h%1").arg(level), MwTag::Heading);
        }
        map.insert(QStringLiteral("br"), MwTag::Break);
        map.insert(QStringLiteral("img"), MwTag::Picture);
        map.insert(QStringLiteral("b"), MwTag::Strong);
        map.insert(QStringLiteral("strong"), MwTag::Strong);
        map.insert(QStringLiteral("i"), MwTag::Emphasis);
        map.insert(QStringLiteral("em"), MwTag::Emphasis);
        map.insert(QStringLiteral("a"), MwTag::Link);
        map.insert(QStringLiteral("code"), MwTag::Code);
        map.insert(QStringLiteral("li"), MwTag::Item);
        map.insert(QStringLiteral("blockquote"), MwTag::Quote);
        map.insert(QStringLiteral("table"), MwTag::Table);
        map.insert(QStringLiteral("tr"), MwTag::Row);
        map.insert(QStringLiteral("caption"), MwTag::Row);
        map.insert(QStringLiteral("td"), MwTag::Cell);
        map.insert(QStringLiteral("th"), MwTag::Cell);
        map.insert(QStringLiteral("hr"), MwTag::Rule);
        return map;
    }();
    return tags.value(name, MwTag::Transparent);
}

// Whether an element of this kind stands among the words around it (rather than apart).
bool mwIsInline(MwTag tag)
{
    return tag == MwTag::Transparent || tag == MwTag::Strong || tag == MwTag::Emphasis || tag == MwTag::Link
        || tag == MwTag::Code || tag == MwTag::Picture;
}

bool mwIsSpace(QChar c)
{
    return text::isWhitespace(c);
}

bool mwIsFeed(QChar c)
{
    return c == u'\n' || c == u'\r';
}

// Markdown's classes of the characters around an emphasis mark. Which characters count as
// punctuation differs between versions of the rules (symbols joined later): a mark is mended when
// its neighbour might be punctuation on one side and might be a letter on the other.
bool mwAsciiPunct(char32_t c)
{
    return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
}

// White space that ends a web address for markdown (a no-break space does not).
bool mwAsciiSpace(char32_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f';
}

bool mwSpaceCode(char32_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f'
        || QChar::category(c) == QChar::Separator_Space;
}

bool mwMaybePunct(char32_t c)
{
    return mwAsciiPunct(c) || QChar::isPunct(c) || QChar::isSymbol(c);
}

bool mwMaybeLetter(char32_t c)
{
    return !mwSpaceCode(c) && !mwAsciiPunct(c) && !QChar::isPunct(c);
}

char32_t mwFirstCode(QStringView text)
{
    if (text.size() >= 2 && text.at(0).isHighSurrogate() && text.at(1).isLowSurrogate()) {
        return QChar::surrogateToUcs4(text.at(0), text.at(1));
    }
    return text.at(0).unicode();
}

char32_t mwLastCode(QStringView text)
{
    const qsizetype n = text.size();
    if (n >= 2 && text.at(n - 1).isLowSurrogate() && text.at(n - 2).isHighSurrogate()) {
        return QChar::surrogateToUcs4(text.at(n - 2), text.at(n - 1));
    }
    return text.at(n - 1).unicode();
}

// How many units of the text, from its start, are punctuation or white space (whole characters).
qsizetype mwLeadingPunct(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size()) {
        const char32_t c = mwFirstCode(text.mid(i));
        if (!mwMaybePunct(c) && !mwSpaceCode(c)) {
            break;
        }
        i += c > 0xFFFF ? 2 : 1;
    }
    return i;
}

// Where the punctuation and white space at the end of the text start (whole characters).
qsizetype mwTrailingPunct(QStringView text)
{
    qsizetype end = text.size();
    while (end > 0) {
        const char32_t c = mwLastCode(text.left(end));
        if (!mwMaybePunct(c) && !mwSpaceCode(c)) {
            break;
        }
        end -= c > 0xFFFF ? 2 : 1;
    }
    return end;
}

qsizetype mwLeadingSpace(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && mwIsSpace(text.at(i))) {
        ++i;
    }
    return i;
}

qsizetype mwTrailingSpace(QStringView text)
{
    qsizetype end = text.size();
    while (end > 0 && mwIsSpace(text.at(end - 1))) {
        --end;
    }
    return end;
}

// The page's white space as the options keep it. With `keep`, a run holding a line break is one
// line feed and every other run stays; otherwise a run of two or more is one space and a lone one
// stays (a lone carriage return is a line feed: markdown would end the line there as well).
QString mwSpaces(QStringView text, bool keep)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        if (!mwIsSpace(text.at(i))) {
            out.append(text.at(i++));
            continue;
        }
        qsizetype end = i;
        bool feed = false;
        while (end < text.size() && mwIsSpace(text.at(end))) {
            feed = feed || mwIsFeed(text.at(end));
            ++end;
        }
        if (keep) {
            if (feed) {
                out.append(u'\n');
            } else {
                out.append(text.mid(i, end - i));
            }
        } else if (end - i >= 2) {
            out.append(u' ');
        } else {
            out.append(mwIsFeed(text.at(i)) ? QChar(u'\n') : text.at(i));
        }
        i = end;
    }
    return out;
}

// Puts a backslash before each of the positions `at` (in ascending order) in one pass over the
// text from the first of them; the positions in `shifted` move with the text they stand before.
void mwInsertBackslashes(QString& out, const QList<qsizetype>& at, QList<qsizetype>* shifted = nullptr)
{
    if (at.isEmpty()) {
        return;
    }
    Q_ASSERT(std::is_sorted(at.begin(), at.end()));
    const QString tail = out.mid(at.front());
    out.truncate(at.front());
    out.reserve(out.size() + tail.size() + at.size());
    qsizetype done = at.front();
    for (const qsizetype position : at) {
        out.append(QStringView(tail).mid(done - at.front(), position - done));
        out.append(u'\\');
        done = position;
    }
    out.append(QStringView(tail).mid(done - at.front()));
    if (shifted) {
        for (qsizetype& position : *shifted) {
            position += std::lower_bound(at.begin(), at.end(), position) - at.begin();
        }
    }
}

// One piece of a run of inline content.
struct MwAtom {
    enum Kind : quint8 { Text, Markdown, Code, Open, Close, Break, Edge };
    Kind kind = Text;
    // Of a mark: "**" rather than "*".
    bool strong = false;
    // Of a mark: its opening and closing atoms share it.
    int id = 0;
    // The page's text (Text), markdown made already (Markdown), the code's text (Code).
    QString text;
    // Of markdown: the same with its address in angle brackets, when that differs.
    QString bracketed;

    bool isMark() const { return kind == Open || kind == Close; }
    bool isBreak() const { return kind == Break || kind == Edge; }
    bool isBlankText() const { return kind == Text && mwTrailingSpace(text) == 0; }
};

// The inline content of one paragraph, heading or link text, gathered piece by piece and written
// as markdown at the end, when what stands around every mark is known.
class MwRun final {
public:
    MwRun(bool keepSpaces, bool oneLine, bool label = false)
        : _keepSpaces(keepSpaces)
        , _oneLine(oneLine)
        , _label(label)
    {
    }

    bool keepSpaces() const { return _keepSpaces; }

    // Text of the page, white space included.
    void text(QStringView source)
    {
        if (source.isEmpty()) {
            return;
        }
        // Without the page's spaces, the white space at the ends of a text lies between it and its
        // neighbours: one space.
        QString edged;
        if (!_keepSpaces && (mwIsSpace(source.front()) || mwIsSpace(source.back()))) {
            const qsizetype from = mwLeadingSpace(source);
            const qsizetype to = std::max(from, mwTrailingSpace(source));
            edged = (from > 0 ? QStringLiteral(" ") : QString()) + source.mid(from, to - from).toString()
                + (to < source.size() && to > from ? QStringLiteral(" ") : QString());
            source = edged;
        }
        QStringView raw = source;
        // White space at the start of a mark's text lies before the mark.
        const qsizetype lead = mwLeadingSpace(raw);
        if (lead > 0 && !_atoms.empty() && _atoms.back().kind == MwAtom::Open) {
            insertText(freshOpens(), raw.left(lead));
            raw = raw.mid(lead);
            if (raw.isEmpty()) {
                return;
            }
        }
        settleSpace(mwIsSpace(raw.front()));
        appendText(raw);
    }

    // Words part here (a table cell's edge): a space, unless white space stands here already.
    void space()
    {
        if (_atoms.empty()) {
            _leadingSpace = true;
        } else if (!endsInSpace()) {
            _space = true;
        }
    }

    // A <br>: a line break between the pieces before and after it.
    void lineBreak() { breakAtom(MwAtom::Break); }
    // The edge of a block inside inline content: a line break, one for any number of edges.
    void edge() { breakAtom(MwAtom::Edge); }

    // Markdown made already (a link, a picture), written as it is; with its address in angle
    // brackets where a web address could be read on past it.
    void markdown(QString markdown, QString bracketed)
    {
        if (markdown.isEmpty()) {
            return;
        }
        settleSpace(false);
        _atoms.push_back({ MwAtom::Markdown, false, 0, std::move(markdown),
            bracketed == markdown ? QString() : std::move(bracketed) });
    }

    // Code: code written right after code is one span with it ("foo" and "()"). In a link's words,
    // code with a bracket is words (markdown may take its bracket for the end of the words).
    void code(const QString& code)
    {
        if (code.isEmpty()) {
            return;
        }
        if (_label && (code.contains(u'[') || code.contains(u']'))) {
            text(code);
            return;
        }
        if (!_space && !_atoms.empty() && _atoms.back().kind == MwAtom::Code) {
            _atoms.back().text.append(code);
            return;
        }
        settleSpace(false);
        _atoms.push_back({ MwAtom::Code, false, 0, code });
    }

    // Opens a mark; -1 when one of its kind is open already (markdown cannot nest them).
    int open(bool strong)
    {
        int& open = strong ? _strongOpen : _emphasisOpen;
        if (open > 0) {
            return -1;
        }
        ++open;
        settleSpace(false);
        // Two marks of one kind side by side are one.
        if (!_atoms.empty() && _atoms.back().kind == MwAtom::Close && _atoms.back().strong == strong) {
            const int id = _atoms.back().id;
            _atoms.pop_back();
            return id;
        }
        _atoms.push_back({ MwAtom::Open, strong, ++_marks, {} });
        return _marks;
    }

    void close(int id, bool strong)
    {
        if (id < 0) {
            return;
        }
        --(strong ? _strongOpen : _emphasisOpen);
        // White space and breaks at the end of a mark's text lie after the mark: the breaks and
        // blank texts at the end, and the white space that ends the text before them.
        size_t cut = _atoms.size();
        while (cut > 0
            && (_atoms[cut - 1].isBreak()
                || (_atoms[cut - 1].kind == MwAtom::Text && !_atoms[cut - 1].text.isEmpty()
                    && mwTrailingSpace(_atoms[cut - 1].text) == 0))) {
            --cut;
        }
        std::vector<MwAtom> after;
        if (cut > 0 && _atoms[cut - 1].kind == MwAtom::Text) {
            QString& last = _atoms[cut - 1].text;
            const qsizetype end = mwTrailingSpace(last);
            if (end < last.size()) {
                after.push_back({ MwAtom::Text, false, 0, last.mid(end) });
                last.truncate(end);
            }
        }
        after.insert(after.end(), std::make_move_iterator(_atoms.begin() + qsizetype(cut)),
            std::make_move_iterator(_atoms.end()));
        _atoms.erase(_atoms.begin() + qsizetype(cut), _atoms.end());
        if (!_atoms.empty() && _atoms.back().kind == MwAtom::Open && _atoms.back().id == id) {
            // A mark with nothing in it is no mark.
            _atoms.pop_back();
        } else {
            _atoms.push_back({ MwAtom::Close, strong, id, {} });
        }
        for (MwAtom& atom : after) {
            if (atom.kind == MwAtom::Text) {
                appendText(atom.text);
            } else {
                _atoms.push_back(std::move(atom));
            }
        }
    }

    bool isEmpty() const { return _atoms.empty(); }

    // Whether the content starts (ends) with white space or a break, which lies outside a link.
    bool startsWithSpace() const
    {
        if (_atoms.empty()) {
            return _leadingSpace || _space;
        }
        return _leadingSpace || _atoms.front().isBreak()
            || (_atoms.front().kind == MwAtom::Text && mwIsSpace(_atoms.front().text.front()));
    }
    bool endsWithSpace() const { return _space || (!_atoms.empty() && endsInSpace()); }

    // The markdown of the run, its lines parted by "\n" (a hard break ends its line with a
    // backslash), no white space at either end of a line; the run starts anew.
    QString take()
    {
        settleMarks();
        QString out = write();
        _atoms.clear();
        _space = false;
        _leadingSpace = false;
        return out;
    }

private:
    // Where the marks opened right at the end start.
    size_t freshOpens() const
    {
        size_t k = _atoms.size();
        while (k > 0 && _atoms[k - 1].kind == MwAtom::Open) {
            --k;
        }
        return k;
    }

    bool endsInSpace() const
    {
        return _atoms.empty() || _atoms.back().isBreak()
            || (_atoms.back().kind == MwAtom::Text && mwIsSpace(_atoms.back().text.back()));
    }

    void appendText(QStringView text)
    {
        if (!_atoms.empty() && _atoms.back().kind == MwAtom::Text) {
            join(_atoms.back().text, text);
        } else {
            _atoms.push_back({ MwAtom::Text, false, 0, text.toString() });
        }
    }

    // White space that meets white space (a mark's, a neighbour's) is one run: the first, with a
    // line break when either has one.
    static void join(QString& last, QStringView text)
    {
        if (!text.isEmpty() && !last.isEmpty() && mwIsSpace(text.front()) && mwIsSpace(last.back())) {
            const qsizetype lead = mwLeadingSpace(text);
            const bool feed = std::any_of(text.begin(), text.begin() + lead, mwIsFeed);
            if (feed && !std::any_of(last.begin() + mwTrailingSpace(last), last.end(), mwIsFeed)) {
                last.append(u'\n');
            }
            text = text.mid(lead);
        }
        last.append(text);
    }

    void insertText(size_t at, QStringView text)
    {
        if (at > 0 && _atoms[at - 1].kind == MwAtom::Text) {
            join(_atoms[at - 1].text, text);
        } else {
            _atoms.insert(_atoms.begin() + qsizetype(at), { MwAtom::Text, false, 0, text.toString() });
        }
    }

    // A space owed by space() before the next piece, unless white space stands on either side.
    void settleSpace(bool nextStartsWithSpace)
    {
        if (!_space) {
            return;
        }
        _space = false;
        if (nextStartsWithSpace) {
            return;
        }
        // Before the marks opened right here, which the space is no part of.
        const size_t at = freshOpens();
        if (at == 0) {
            _leadingSpace = true;
        } else if (_atoms[at - 1].kind != MwAtom::Text || !mwIsSpace(_atoms[at - 1].text.back())) {
            insertText(at, u" ");
        }
    }

    void breakAtom(MwAtom::Kind kind)
    {
        if (_oneLine) {
            space();
            return;
        }
        _space = false;
        // A break at the start of a mark's text lies before the mark.
        _atoms.insert(_atoms.begin() + qsizetype(freshOpens()), { kind, false, 0, {} });
    }

    // The first (or last) character an atom writes; a break and the ends of the run count as white
    // space.
    static char32_t edgeOf(const MwAtom& atom, bool last)
    {
        switch (atom.kind) {
        case MwAtom::Text:
            return last ? mwLastCode(atom.text) : mwFirstCode(atom.text);
        case MwAtom::Markdown:
            return (last ? atom.text.back() : atom.text.front()).unicode();
        case MwAtom::Code:
            return u'`';
        case MwAtom::Open:
        case MwAtom::Close:
            return u'*';
        default:
            return u'\n';
        }
    }
    static char32_t firstOf(const MwAtom& atom) { return edgeOf(atom, false); }
    static char32_t lastOf(const MwAtom& atom) { return edgeOf(atom, true); }

    // Makes every mark one that markdown reads where it stands and as it was meant (CommonMark's
    // flanking rules for "*"): a run of marks that opens must be followed by no white space, and by
    // no punctuation when a letter stands before it; one that closes the other way round. A mark
    // inside another must moreover open where it cannot close (or markdown would close the outer
    // one there), and close where it cannot open; and a mark that opens right where another closes
    // is no mark. Punctuation (and the white space around it) at the inner end of a mark goes
    // outside; a mark that would still not be read so is no mark. Each step takes something out of
    // a mark or a mark away, so the walk ends; the atoms are a list meanwhile, so that each step
    // costs the same however long the paragraph.
    void settleMarks()
    {
        using Atoms = std::list<MwAtom>;
        using It = Atoms::iterator;
        Atoms atoms(std::make_move_iterator(_atoms.begin()), std::make_move_iterator(_atoms.end()));
        _atoms.clear();
        // Each mark's atoms, by its id.
        std::unordered_map<int, std::vector<It>> marks;
        for (It it = atoms.begin(); it != atoms.end(); ++it) {
            if (it->isMark()) {
                marks[it->id].push_back(it);
            }
        }
        const auto drop = [&](int id) {
            const auto found = marks.find(id);
            if (found != marks.end()) {
                for (const It& atom : found->second) {
                    atoms.erase(atom);
                }
                marks.erase(found);
            }
        };
        // Drops the marks whose atoms of `kind` lie in [from, to).
        const auto dropAll = [&](It from, It to, MwAtom::Kind kind) {
            std::vector<int> ids;
            for (It it = from; it != to; ++it) {
                if (it->kind == kind) {
                    ids.push_back(it->id);
                }
            }
            for (const int id : ids) {
                drop(id);
            }
        };
        // Marks open before `i`; the atom before the current run (none at the start); and where the
        // run before it started, with the marks open before that.
        int depth = 0;
        It i = atoms.begin();
        std::optional<std::pair<It, int>> previous;
        while (i != atoms.end()) {
            if (!i->isMark()) {
                ++i;
                continue;
            }
            const It s = i;
            const It anchor = s == atoms.begin() ? atoms.end() : std::prev(s);
            const auto restart = [&](It before) { i = before == atoms.end() ? atoms.begin() : std::next(before); };
            It e = s;
            int opens = 0;
            int closes = 0;
            std::optional<int> empty;
            while (e != atoms.end() && e->isMark()) {
                if (e->kind == MwAtom::Open) {
                    ++opens;
                } else {
                    ++closes;
                    if (e != s && std::prev(e)->kind == MwAtom::Open && std::prev(e)->id == e->id) {
                        empty = e->id;
                    }
                }
                ++e;
            }
            if (empty) {
                // A mark whose text went outside is no mark.
                drop(*empty);
                previous.reset();
                restart(anchor);
                continue;
            }
            const char32_t before = anchor == atoms.end() ? u'\n' : lastOf(*anchor);
            const char32_t after = e == atoms.end() ? u'\n' : firstOf(*e);
            // Marks still open around this run (the run closes its own first).
            const bool nested = depth - closes > 0;
            const bool mayOpen = !mwSpaceCode(after) && (mwMaybeLetter(after) || mwMaybePunct(before));
            const bool mayClose = !mwSpaceCode(before) && (mwMaybeLetter(before) || mwMaybePunct(after));
            const bool closeFails = closes > 0
                && (mwSpaceCode(before) || (mwMaybePunct(before) && mwMaybeLetter(after)) || (nested && mayOpen));
            const bool openFails = opens > 0
                && (mwSpaceCode(after) || (mwMaybePunct(after) && mwMaybeLetter(before)) || (nested && mayClose));
            // A mark opening right where another closes makes one run of both, which markdown may
            // pair otherwise than meant.
            if (!closeFails && !openFails && (opens == 0 || closes == 0)) {
                previous = std::make_pair(s, depth);
                depth += opens - closes;
                i = e;
                continue;
            }
            if (opens > 0 && (closes > 0 || (nested && mayClose))) {
                // One mark opening where another closes, or inside another where it could close
                // it: the later one goes.
                dropAll(s, e, MwAtom::Open);
                previous.reset();
                restart(anchor);
            } else if (closeFails && !(nested && mayOpen) && anchor != atoms.end() && anchor->kind == MwAtom::Text
                && !mwSpaceCode(before)) {
                const qsizetype cut = mwTrailingPunct(anchor->text);
                const QString moved = anchor->text.mid(cut);
                anchor->text.truncate(cut);
                if (e != atoms.end() && e->kind == MwAtom::Text) {
                    e->text.prepend(moved);
                } else {
                    atoms.insert(e, { MwAtom::Text, false, 0, moved });
                }
                if (cut > 0) {
                    restart(anchor);
                    continue;
                }
                // The run now follows the one before it, if any: both are one run.
                const It earlier = anchor == atoms.begin() ? atoms.end() : std::prev(anchor);
                atoms.erase(anchor);
                if (earlier != atoms.end() && earlier->isMark()) {
                    i = previous ? previous->first : atoms.begin();
                    depth = previous ? previous->second : 0;
                    previous.reset();
                } else {
                    restart(earlier);
                }
            } else if (closeFails) {
                // The marks' openings lie before: they go too, and the marks open here are fewer.
                depth -= closes;
                dropAll(s, e, MwAtom::Close);
                previous.reset();
                restart(anchor);
            } else if (e != atoms.end() && e->kind == MwAtom::Text && !mwSpaceCode(after)) {
                const qsizetype cut = mwLeadingPunct(e->text);
                const QString moved = e->text.left(cut);
                e->text.remove(0, cut);
                if (e->text.isEmpty()) {
                    atoms.erase(e);
                }
                if (anchor != atoms.end() && anchor->kind == MwAtom::Text) {
                    anchor->text.append(moved);
                } else {
                    atoms.insert(s, { MwAtom::Text, false, 0, moved });
                }
                i = s;
            } else {
                dropAll(s, e, MwAtom::Open);
                previous.reset();
                restart(anchor);
            }
        }
        // Texts that marks stood between are one text now, and so are two pieces of code.
        _atoms.reserve(atoms.size());
        for (MwAtom& atom : atoms) {
            if (atom.kind == MwAtom::Text && !_atoms.empty() && _atoms.back().kind == MwAtom::Text) {
                join(_atoms.back().text, atom.text);
            } else if (atom.kind == MwAtom::Code && !_atoms.empty() && _atoms.back().kind == MwAtom::Code) {
                _atoms.back().text.append(atom.text);
            } else {
                _atoms.push_back(std::move(atom));
            }
        }
    }

    QString write() const
    {
        QString out;
        bool lineStart = true;
        // Where web addresses start in the word written last (see webAddressStarts), and the link
        // written in that word whose address is one: markdown would read the address on over a mark
        // or an e-mail address that follows in the same word (words part at ASCII white space only).
        QList<qsizetype> addresses;
        std::optional<std::pair<qsizetype, size_t>> addressLink;
        const auto wordEnds = [&] {
            addresses.clear();
            addressLink.reset();
        };
        // The link's address in angle brackets, where markdown reads it as written.
        const auto bracketLink = [&] {
            if (addressLink) {
                const MwAtom& link = _atoms[addressLink->second];
                out.replace(addressLink->first, link.text.size(), link.bracketed);
                addressLink.reset();
            }
        };
        const size_t n = _atoms.size();
        for (size_t i = 0; i < n;) {
            const MwAtom& atom = _atoms[i];
            if (atom.isBreak()) {
                // A group of breaks (and the white space between them): as many lines as a browser
                // ends there. A <br> right before a block's edge ends the line the edge ends anyway.
                int lines = 0;
                bool edge = false;
                bool lastWasBreak = false;
                size_t j = i;
                for (; j < n && (_atoms[j].isBreak() || _atoms[j].isBlankText()); ++j) {
                    if (_atoms[j].kind == MwAtom::Break) {
                        ++lines;
                        lastWasBreak = true;
                    } else if (_atoms[j].kind == MwAtom::Edge) {
                        if (lastWasBreak) {
                            --lines;
                        }
                        edge = true;
                        lastWasBreak = false;
                    }
                }
                lines += edge ? 1 : 0;
                bool more = false;
                for (size_t k = j; k < n && !more; ++k) {
                    more = !_atoms[k].isBlankText();
                }
                if (!lineStart && more) {
                    out.truncate(mwTrailingSpace(out));
                    for (int k = 0; k < lines; ++k) {
                        markdown_pieces::appendBackslash(out);
                        out.append(u'\n');
                    }
                    lineStart = lines > 0;
                }
                wordEnds();
                i = j;
                continue;
            }
            switch (atom.kind) {
            case MwAtom::Text: {
                QString text = mwSpaces(atom.text, _keepSpaces);
                if (_oneLine) {
                    text.replace(u'\n', u' ');
                }
                if (lineStart) {
                    text.remove(0, mwLeadingSpace(text));
                }
                if (i + 1 == n || _atoms[i + 1].isBreak()) {
                    text.truncate(mwTrailingSpace(text));
                }
                if (text.isEmpty()) {
                    break;
                }
                // A line of the page's own ends without white space, and the next starts without.
                if (text.contains(u'\n')) {
                    const QList<QStringView> pieces = QStringView(text).split(u'\n');
                    QString lines;
                    lines.reserve(text.size());
                    for (qsizetype k = 0; k < pieces.size(); ++k) {
                        QStringView piece = pieces.at(k);
                        if (k > 0) {
                            lines.append(u'\n');
                            piece = piece.mid(mwLeadingSpace(piece));
                        }
                        lines.append(k + 1 < pieces.size() ? piece.left(mwTrailingSpace(piece)) : piece);
                    }
                    text = lines;
                }
                qsizetype from = out.size();
                markdown_pieces::appendEscaped(out, text);
                if (addressLink) {
                    qsizetype end = from;
                    while (end < out.size() && !mwAsciiSpace(out.at(end).unicode())) {
                        ++end;
                    }
                    if (QStringView(out).mid(from, end - from).contains(u'@')) {
                        const qsizetype grown = out.size();
                        bracketLink();
                        from += out.size() - grown;
                    }
                }
                // A scheme and "://" before a mark, a link or code would take it in.
                if (markdown_pieces::endsWithScheme(out)) {
                    out.insert(out.size() - 3, u'\\');
                }
                for (qsizetype k = from; k < out.size(); ++k) {
                    if (mwAsciiSpace(out.at(k).unicode())) {
                        wordEnds();
                        break;
                    }
                }
                // An address with "@" in its word would be read with an e-mail address in it, which
                // markdown then ends at the next line break twice over (the marks of a quotation's
                // next line show): it is no address.
                // Each word is looked at once, however many addresses start in it: its end, and the
                // last "@" in it from its first address on.
                QList<qsizetype> escapes;
                qsizetype wordEnd = -1;
                qsizetype lastAt = -1;
                for (const qsizetype found : markdown_pieces::webAddressStarts(QStringView(out).mid(from))) {
                    const qsizetype at = from + found;
                    if (at >= wordEnd) {
                        wordEnd = at;
                        while (wordEnd < out.size() && !mwAsciiSpace(out.at(wordEnd).unicode())) {
                            ++wordEnd;
                        }
                        const qsizetype inWord = QStringView(out).mid(at, wordEnd - at).lastIndexOf(u'@');
                        lastAt = inWord < 0 ? -1 : at + inWord;
                    }
                    if (lastAt >= at) {
                        escapes.append(at);
                    } else if (wordEnd == out.size()) {
                        addresses.append(at);
                    }
                }
                mwInsertBackslashes(out, escapes, &addresses);
                lineStart = text.endsWith(u'\n');
                break;
            }
            case MwAtom::Markdown: {
                // "!" before a link would make it a picture.
                if (atom.text.startsWith(u'[') && out.endsWith(u'!')) {
                    qsizetype slashes = 0;
                    while (slashes + 1 < out.size() && out.at(out.size() - 2 - slashes) == u'\\') {
                        ++slashes;
                    }
                    if (slashes % 2 == 0) {
                        markdown_pieces::insertBackslash(out, out.size() - 1);
                    }
                }
                addresses.clear();
                addressLink.reset();
                if (!atom.bracketed.isEmpty()) {
                    addressLink = std::make_pair(out.size(), i);
                }
                out.append(atom.text);
                lineStart = false;
                break;
            }
            case MwAtom::Code:
                wordEnds();
                out.append(markdown_pieces::codeSpan(atom.text));
                lineStart = false;
                break;
            case MwAtom::Open:
            case MwAtom::Close: {
                size_t e = i;
                while (e < n && _atoms[e].isMark()) {
                    ++e;
                }
                if (e < n && !mwAsciiSpace(firstOf(_atoms[e]))) {
                    mwInsertBackslashes(out, addresses);
                    bracketLink();
                    wordEnds();
                }
                for (; i < e; ++i) {
                    out.append(_atoms[i].strong ? QLatin1String("**") : QLatin1String("*"));
                }
                lineStart = false;
                continue;
            }
            default:
                break;
            }
            ++i;
        }
        out.truncate(mwTrailingSpace(out));
        return out;
    }

    bool _keepSpaces;
    bool _oneLine;
    // The words of a link.
    bool _label;
    std::vector<MwAtom> _atoms;
    // A space is owed before the next piece; one was owed before the first.
    bool _space = false;
    bool _leadingSpace = false;
    int _strongOpen = 0;
    int _emphasisOpen = 0;
    int _marks = 0;
};

// The text of a code block: a preformatted element's text as it is (each <br> and each block
// inside it ending a line), or a code paragraph's (class "code"), whose lines are its <br>s: its
// white space as a browser shows it, but the spaces at the start of a line kept.
class MwCodeText final {
public:
    explicit MwCodeText(bool paragraph)
        : _paragraph(paragraph)
    {
    }

    void text(QStringView text)
    {
        if (!_paragraph) {
            _out.append(text);
            return;
        }
        for (const QChar c : text) {
            if (!mwIsSpace(c)) {
                if (_started) {
                    _out.append(_feed ? QStringView(u" ") : QStringView(_space));
                } else {
                    _out.append(_space);
                }
                _space.clear();
                _feed = false;
                _started = true;
                _out.append(c);
            } else if (mwIsFeed(c)) {
                // At the start of a line only the spaces after the source's last line break indent it.
                if (_started) {
                    _feed = true;
                } else {
                    _space.clear();
                }
            } else {
                _space.append(c == QChar(0xA0) ? QChar(u' ') : c);
            }
        }
    }

    void lineBreak()
    {
        _out.append(u'\n');
        _space.clear();
        _feed = false;
        _started = false;
    }

    // A block inside: its edges end a line, none when one ended there already.
    void edge()
    {
        if (!_out.isEmpty() && !_out.endsWith(u'\n')) {
            lineBreak();
        }
    }

    QString take() { return std::exchange(_out, {}); }

private:
    bool _paragraph;
    QString _out;
    QString _space;
    bool _feed = false;
    bool _started = false;
};

// Whether markdown could read the address as a web or e-mail address on past the link's end.
bool mwReadsOn(const QString& address)
{
    return address.contains(u'@') || !markdown_pieces::webAddressStarts(address).isEmpty();
}

bool mwHasClass(const HtmlNode& element, QStringView name)
{
    const std::optional<QString> classes = element.attribute(u"class");
    if (!classes) {
        return false;
    }
    for (const QStringView token : QStringView(*classes).split(u' ', Qt::SkipEmptyParts)) {
        if (token == name) {
            return true;
        }
    }
    return false;
}

bool mwIsCodeParagraph(const HtmlNode& element)
{
    return element.is(u"p") && mwHasClass(element, u"code");
}

} // namespace

class HtmlMarkdownWriter::Impl final {
public:
    explicit Impl(HtmlMarkdownOptions options)
        : _options(std::move(options))
        , _paragraph(_options.keepSpaces, false)
    {
    }

    // How content is taken where it stands: into blocks of their own, into a table (blocks part
    // words, rows part lines), into inline content (blocks part lines), or onto one line.
    enum class Mode { Blocks, Table, Inline, OneLine };

    // The words of a node on one line, for a title.
    QString oneLineText(const HtmlNode& node) const { return markdown_pieces::oneLine(visibleText(node)); }

    // Whether the options leave the element out with all it holds.
    bool leavesOut(const HtmlNode& element) const
    {
        return mwTagOf(element.name()) == MwTag::Hidden || _options.leftOut.contains(element.name());
    }

    void write(const HtmlNode& node) { walk(node, Mode::Blocks, _paragraph); }

    void writeChildren(const HtmlNode& node) { children(node, Mode::Blocks, _paragraph); }

    QString take()
    {
        flush();
        _frames.clear();
        _separator = Separator::None;
        return text::trim(std::exchange(_out, {}));
    }

private:
    // What a block needs between it and the block before it in the same container.
    enum class Separator { None, Line, TightList, EmptyLine };

    struct Frame {
        // The marks before the container's first line (a list marker, "> ") and before its others.
        QString first;
        QString rest;
        bool started = false;
        bool item = false;
        bool paragraphLast = false;
    };

    void children(const HtmlNode& node, Mode mode, MwRun& run)
    {
        for (const auto& child : node.children()) {
            walk(*child, mode, run);
        }
    }

    void walk(const HtmlNode& node, Mode mode, MwRun& run)
    {
        if (node.isText()) {
            run.text(node.text());
            return;
        }
        if (!node.isElement() || leavesOut(node)) {
            return;
        }
        MwTag tag = mwTagOf(node.name());
        if (tag == MwTag::Heading && node.name().at(1).unicode() - u'0' > _options.headingLevels) {
            tag = MwTag::Block;
        }
        if (tag == MwTag::Block && mwIsCodeParagraph(node)) {
            tag = MwTag::Preformatted;
        }
        const bool blocks = mode == Mode::Blocks;
        switch (tag) {
        case MwTag::Hidden:
            return;
        case MwTag::Break:
            run.lineBreak();
            return;
        case MwTag::Picture:
            if (_options.pictureAddress) {
                if (const std::optional<QString> address = _options.pictureAddress(node)) {
                    run.markdown(markdown_pieces::picture(node.attributeOr(u"alt"), *address),
                        mwReadsOn(*address) ? markdown_pieces::picture(node.attributeOr(u"alt"), *address, true)
                                            : QString());
                }
            }
            return;
        case MwTag::Strong:
        case MwTag::Emphasis: {
            const bool strong = tag == MwTag::Strong;
            const int id = run.open(strong);
            children(node, inlineMode(mode), run);
            run.close(id, strong);
            return;
        }
        case MwTag::Link:
            link(node, mode, run);
            return;
        case MwTag::Code:
            code(node, run);
            return;
        case MwTag::Heading:
            if (blocks) {
                heading(node);
                return;
            }
            break;
        case MwTag::Preformatted:
            if (blocks || mode == Mode::Table) {
                codeBlock(node);
            } else {
                // Inline, a code block's lines are lines of the text around it.
                separate(mode, run);
                const QStringList lines = codeText(node).split(u'\n');
                for (qsizetype k = 0; k < lines.size(); ++k) {
                    if (k > 0) {
                        run.lineBreak();
                    }
                    run.text(lines.at(k));
                }
                separate(mode, run);
            }
            return;
        case MwTag::List:
            if (blocks) {
                list(node);
                return;
            }
            break;
        case MwTag::Item:
            if (blocks) {
                item(node, QStringLiteral("- "));
                return;
            }
            break;
        case MwTag::Quote:
            if (blocks) {
                quote(node);
                return;
            }
            break;
        case MwTag::Table:
        case MwTag::Row:
        case MwTag::Cell:
            if (blocks) {
                // A table is one paragraph: its rows (and a table in it) are lines of it.
                blockOf(node, tag == MwTag::Table ? Mode::Table : Mode::Blocks);
                return;
            }
            if (mode == Mode::Table) {
                // A cell's words stand apart from the next cell's.
                const auto edge = tag == MwTag::Cell ? &MwRun::space : &MwRun::edge;
                (run.*edge)();
                children(node, Mode::Table, run);
                (run.*edge)();
                return;
            }
            break;
        case MwTag::Rule:
            if (blocks) {
                flush();
                startBlock(Separator::EmptyLine);
                // As an item's first line, "- ---" would be one rule without the item.
                line(!_frames.empty() && !_frames.back().started ? QStringLiteral("***") : QStringLiteral("---"));
                ended(false);
                return;
            }
            separate(mode, run);
            return;
        case MwTag::Block:
            if (blocks) {
                blockOf(node, Mode::Blocks);
                return;
            }
            break;
        case MwTag::Transparent:
            children(node, mode, run);
            return;
        }
        // A block where only inline content can stand: its edges part its words from the rest.
        separate(mode, run);
        children(node, mode, run);
        separate(mode, run);
    }

    // A block of blocks (or a table): what it holds stands apart from what is around it.
    void blockOf(const HtmlNode& node, Mode mode)
    {
        flush();
        children(node, mode, _paragraph);
        flush();
    }

    // A block ended in the innermost container: whether a list right after it may follow it
    // without an empty line.
    void ended(bool paragraph)
    {
        if (!_frames.empty()) {
            _frames.back().paragraphLast = paragraph;
        }
    }

    static Mode inlineMode(Mode mode) { return mode == Mode::OneLine ? Mode::OneLine : Mode::Inline; }

    // The edge of a block inside inline content or a table.
    static void separate(Mode mode, MwRun& run)
    {
        if (mode == Mode::Inline) {
            run.edge();
        } else {
            run.space();
        }
    }

    void link(const HtmlNode& node, Mode mode, MwRun& run)
    {
        std::optional<QString> address;
        if (!_inLink && _options.linkAddress) {
            address = _options.linkAddress(node);
        }
        if (!address) {
            // Its words, as if it were no link.
            children(node, mode, run);
            return;
        }
        MwRun words(_options.keepSpaces, mode == Mode::OneLine, true);
        const bool outer = std::exchange(_inLink, true);
        children(node, inlineMode(mode), words);
        _inLink = outer;
        // White space and breaks at the ends of a link's words lie outside it.
        const bool before = words.startsWithSpace();
        const bool after = words.endsWithSpace();
        const QString label = words.take();
        if (label.isEmpty()) {
            if (before || after) {
                run.space();
            }
            return;
        }
        if (before) {
            run.space();
        }
        run.markdown(markdown_pieces::link(label, *address),
            mwReadsOn(*address) ? markdown_pieces::link(label, *address, true) : QString());
        if (after) {
            run.space();
        }
    }

    void code(const HtmlNode& node, MwRun& run)
    {
        const QString text = mwSpaces(visibleText(node), run.keepSpaces());
        // White space at the ends of the code lies between it and its neighbours (markdown would
        // take one space off each end of a span).
        const qsizetype from = mwLeadingSpace(text);
        const qsizetype to = mwTrailingSpace(text);
        if (from > 0) {
            run.text(u" ");
        }
        if (to > from) {
            run.code(text.mid(from, to - from));
        }
        if (to < text.size() && to > 0) {
            run.text(u" ");
        }
    }

    // The text of an element as a browser shows it, its blocks and breaks as white space.
    QString visibleText(const HtmlNode& node) const
    {
        QString out;
        for (const auto& childPtr : node.children()) {
            const HtmlNode& child = *childPtr;
            if (child.isText()) {
                out.append(child.text());
            } else if (child.isElement() && !leavesOut(child)) {
                const MwTag tag = mwTagOf(child.name());
                if (tag == MwTag::Break) {
                    out.append(u' ');
                    continue;
                }
                const bool separated = !mwIsInline(tag);
                if (separated) {
                    out.append(u' ');
                }
                out.append(visibleText(child));
                if (separated) {
                    out.append(u' ');
                }
            }
        }
        return out;
    }

    QString codeText(const HtmlNode& node) const
    {
        MwCodeText text(mwIsCodeParagraph(node));
        codeTextOf(node, text);
        return text.take();
    }

    void codeTextOf(const HtmlNode& node, MwCodeText& text) const
    {
        for (const auto& childPtr : node.children()) {
            const HtmlNode& child = *childPtr;
            if (child.isText()) {
                text.text(child.text());
            } else if (child.isElement() && !leavesOut(child)) {
                const MwTag tag = mwTagOf(child.name());
                if (tag == MwTag::Break) {
                    text.lineBreak();
                    continue;
                }
                const bool block = !mwIsInline(tag);
                if (block) {
                    text.edge();
                }
                codeTextOf(child, text);
                if (block) {
                    text.edge();
                }
            }
        }
    }

    void heading(const HtmlNode& node)
    {
        flush();
        MwRun run(_options.keepSpaces, true);
        children(node, Mode::OneLine, run);
        QString text = run.take();
        if (text.isEmpty()) {
            return;
        }
        // A run of "#" at the end would be read as the heading's closing marks.
        if (text.endsWith(u'#')) {
            qsizetype start = text.size();
            while (start > 0 && text.at(start - 1) == u'#') {
                --start;
            }
            markdown_pieces::insertBackslash(text, start);
        }
        const int level = node.name().at(1).unicode() - u'0';
        startBlock(Separator::EmptyLine);
        line(QString(level, u'#') + u' ' + text);
        ended(false);
    }

    void codeBlock(const HtmlNode& node)
    {
        flush();
        const QString code = markdown_pieces::fencedCode(codeText(node));
        if (code.isEmpty()) {
            return;
        }
        startBlock(Separator::EmptyLine);
        for (const QStringView codeLine : QStringView(code).split(u'\n')) {
            line(codeLine.toString());
        }
        ended(false);
    }

    void list(const HtmlNode& node)
    {
        flush();
        startBlock(Separator::TightList);
        const bool ordered = _options.numberedItems && node.is(u"ol");
        int number = 0;
        // Where the last item ended: text of the list's own between items is a paragraph of the
        // container, after which the items go on as a list of their own.
        qsizetype itemsEnd = _out.size();
        for (const auto& childPtr : node.children()) {
            const HtmlNode& child = *childPtr;
            if (child.isElement() && child.is(u"li")) {
                flush();
                if (_out.size() != itemsEnd) {
                    startBlock(Separator::EmptyLine);
                }
                // Empty items are counted too.
                number = std::min(number + 1, kMwMaxNumber);
                item(child, ordered ? QString::number(number) + QLatin1String(". ") : QStringLiteral("- "));
                itemsEnd = _out.size();
            } else {
                walk(child, Mode::Blocks, _paragraph);
            }
        }
        flush();
        ended(false);
    }

    void item(const HtmlNode& node, const QString& marker)
    {
        flush();
        if (_frames.size() >= kMwMaxContainers) {
            startBlock(Separator::EmptyLine);
            children(node, Mode::Blocks, _paragraph);
            flush();
            return;
        }
        _frames.push_back({ marker, QString(marker.size(), u' '), false, true, false });
        children(node, Mode::Blocks, _paragraph);
        flush();
        _frames.pop_back();
    }

    void quote(const HtmlNode& node)
    {
        flush();
        startBlock(Separator::EmptyLine);
        if (_frames.size() >= kMwMaxContainers) {
            children(node, Mode::Blocks, _paragraph);
            flush();
            return;
        }
        _frames.push_back({ QStringLiteral("> "), QStringLiteral("> "), false, false, false });
        children(node, Mode::Blocks, _paragraph);
        flush();
        _frames.pop_back();
        ended(false);
    }

    // Writes the paragraph gathered so far.
    void flush()
    {
        if (_paragraph.isEmpty()) {
            return;
        }
        const QString text = _paragraph.take();
        if (text.isEmpty()) {
            return;
        }
        startBlock(Separator::EmptyLine);
        for (const QStringView paragraphLine : QStringView(text).split(u'\n')) {
            line(markdown_pieces::escapeLineStart(paragraphLine.toString()));
        }
        ended(true);
    }

    // A block starts in the innermost container: it stands apart from a block before it there.
    void startBlock(Separator wanted)
    {
        const bool content = _frames.empty() ? !_out.isEmpty() : _frames.back().started;
        if (!content) {
            return;
        }
        if (wanted == Separator::TightList
            && !(_frames.empty() ? false : _frames.back().item && _frames.back().paragraphLast)) {
            wanted = Separator::EmptyLine;
        }
        if (_separator == Separator::EmptyLine || wanted == Separator::EmptyLine) {
            _separator = Separator::EmptyLine;
        } else if (_separator == Separator::TightList || wanted == Separator::TightList) {
            _separator = Separator::TightList;
        } else {
            _separator = wanted;
        }
    }

    // Writes a line of markdown with the marks of the containers it is in.
    void line(const QString& text)
    {
        if (!_out.isEmpty()) {
            Separator separator = _separator;
            if (separator == Separator::TightList) {
                // A list right after an item's paragraph needs no empty line where markdown lets it
                // interrupt the paragraph: a bullet, or a number 1.
                separator = Separator::EmptyLine;
                for (const Frame& frame : _frames) {
                    if (!frame.started) {
                        if (frame.first.startsWith(QLatin1String("- "))
                            || frame.first.startsWith(QLatin1String("1. "))) {
                            separator = Separator::Line;
                        }
                        break;
                    }
                }
            }
            _out.append(u'\n');
            if (separator == Separator::EmptyLine) {
                // The empty line between two blocks of a container keeps the container's marks
                // (">" of a quotation), without their spaces.
                QString marks;
                for (const Frame& frame : _frames) {
                    if (frame.started) {
                        marks.append(frame.rest);
                    }
                }
                while (marks.endsWith(u' ')) {
                    marks.chop(1);
                }
                _out.append(marks).append(u'\n');
            }
        }
        _separator = Separator::None;
        for (Frame& frame : _frames) {
            _out.append(frame.started ? frame.rest : frame.first);
            frame.started = true;
        }
        _out.append(text);
        if (text.isEmpty()) {
            // An empty line of code keeps no spaces of the containers' marks.
            const qsizetype lineStart = _out.lastIndexOf(u'\n') + 1;
            qsizetype end = _out.size();
            while (end > lineStart && _out.at(end - 1) == u' ') {
                --end;
            }
            _out.truncate(end);
        }
    }

    HtmlMarkdownOptions _options;
    QString _out;
    MwRun _paragraph;
    std::vector<Frame> _frames;
    Separator _separator = Separator::None;
    bool _inLink = false;
};

HtmlMarkdownWriter::HtmlMarkdownWriter(HtmlMarkdownOptions options)
    : _impl(std::make_unique<Impl>(std::move(options)))
{
}

HtmlMarkdownWriter::~HtmlMarkdownWriter() = default;

void HtmlMarkdownWriter::write(const HtmlNode& node)
{
    _impl->write(node);
}

void HtmlMarkdownWriter::writeChildren(const HtmlNode& node)
{
    _impl->writeChildren(node);
}

QString HtmlMarkdownWriter::take()
{
    return _impl->take();
}

QString HtmlMarkdownWriter::oneLineText(const HtmlNode& node)
{
    const Impl impl { HtmlMarkdownOptions {} };
    return impl.oneLineText(node);
}

} // namespace kestrine
