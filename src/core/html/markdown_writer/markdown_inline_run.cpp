#include "core/html/markdown_writer/markdown_inline_run.h"

#include "core/html/markdown_writer/markdown_pieces.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace kestrine::markdown_writer {

void MwRun::text(QStringView source)
{
    if (source.isEmpty()) {
        return;
    }
    if (_keepSpaces || (!mwIsSpace(source.front()) && !mwIsSpace(source.back()))) {
        addText(source);
        return;
    }
    // Without the page's spaces, the white space at the ends of a text lies between it and its
    // neighbours: one space. The space, the words and the space are added one after another (as
    // one text they would join the same way), so the words are not copied once more on the way.
    const qsizetype from = mwLeadingSpace(source);
    const qsizetype to = std::max(from, mwTrailingSpace(source));
    if (from > 0) {
        addText(u" ");
    }
    if (to > from) {
        addText(source.mid(from, to - from));
        if (to < source.size()) {
            addText(u" ");
        }
    }
}

void MwRun::addText(QStringView raw)
{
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
    if (mwTrailingSpace(raw) > 0) {
        ++_pieces;
    }
}

void MwRun::restart(bool oneLine)
{
    _oneLine = oneLine;
    _atoms.clear();
    _space = false;
    _leadingSpace = false;
    _strongOpen = 0;
    _emphasisOpen = 0;
    _marks = 0;
    _pieces = 0;
    _cellPieces = -1;
}

void MwRun::space()
{
    if (_atoms.empty()) {
        _leadingSpace = true;
    } else if (!endsInSpace()) {
        _space = true;
    }
}

qsizetype MwRun::openCell()
{
    space();
    return std::exchange(_cellPieces, _pieces);
}

void MwRun::closeCell(qsizetype outer)
{
    // The edges after the cell's last words are its own (none were added before its first words):
    // the next cell's words follow with a space, as a browser shows them.
    if (_cellPieces >= 0 && _pieces > _cellPieces) {
        size_t tail = _atoms.size();
        while (tail > 0 && (_atoms[tail - 1].kind == MwAtom::Edge || _atoms[tail - 1].isBlankText())) {
            _work.step();
            --tail;
        }
        _atoms.erase(std::remove_if(_atoms.begin() + qsizetype(tail), _atoms.end(),
                         [](const MwAtom& atom) { return atom.kind == MwAtom::Edge; }),
            _atoms.end());
    }
    _cellPieces = outer;
    space();
}

void MwRun::cellEdge()
{
    if (_cellPieces >= 0 && _pieces > _cellPieces) {
        edge();
    } else {
        space();
    }
}

void MwRun::rowEdge()
{
    if (_cellPieces >= 0) {
        cellEdge();
    } else {
        edge();
    }
}

void MwRun::markdown(QString markdown, QString bracketed)
{
    if (markdown.isEmpty()) {
        return;
    }
    settleSpace(false);
    _atoms.push_back(
        { MwAtom::Markdown, false, 0, std::move(markdown), bracketed == markdown ? QString() : std::move(bracketed) });
    ++_pieces;
}

void MwRun::code(const QString& code)
{
    if (code.isEmpty()) {
        return;
    }
    if (!_space && !_atoms.empty() && _atoms.back().kind == MwAtom::Code) {
        _atoms.back().text.append(code);
        ++_pieces;
        return;
    }
    settleSpace(false);
    _atoms.push_back({ .kind = MwAtom::Code, .text = code });
    ++_pieces;
}

int MwRun::open(bool strong)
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
    _atoms.push_back({ .kind = MwAtom::Open, .strong = strong, .id = ++_marks });
    return _marks;
}

void MwRun::close(int id, bool strong)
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
        _work.step();
        --cut;
    }
    std::vector<MwAtom> after;
    if (cut > 0 && _atoms[cut - 1].kind == MwAtom::Text) {
        QString& last = _atoms[cut - 1].text;
        const qsizetype end = mwTrailingSpace(last);
        if (end < last.size()) {
            after.push_back({ .kind = MwAtom::Text, .text = last.mid(end) });
            last.truncate(end);
        }
    }
    after.insert(
        after.end(), std::make_move_iterator(_atoms.begin() + qsizetype(cut)), std::make_move_iterator(_atoms.end()));
    _atoms.erase(_atoms.begin() + qsizetype(cut), _atoms.end());
    if (!_atoms.empty() && _atoms.back().kind == MwAtom::Open && _atoms.back().id == id) {
        // A mark with nothing in it is no mark.
        _atoms.pop_back();
    } else {
        _atoms.push_back({ .kind = MwAtom::Close, .strong = strong, .id = id });
    }
    for (MwAtom& atom : after) {
        if (atom.kind == MwAtom::Text) {
            appendText(atom.text);
        } else {
            _atoms.push_back(std::move(atom));
        }
    }
}

bool MwRun::startsWithSpace() const
{
    if (_atoms.empty()) {
        return _leadingSpace || _space;
    }
    return _leadingSpace || _atoms.front().isBreak()
        || (_atoms.front().kind == MwAtom::Text && mwIsSpace(_atoms.front().text.front()));
}

QString MwRun::take()
{
    QString out;
    takeInto(out);
    return out;
}

void MwRun::takeInto(QString& out)
{
    _work.step(_atoms.size());
    settleMarks();
    out.resize(0);
    write(out);
    // The texts' memory serves the next paragraph's texts.
    for (MwAtom& atom : _atoms) {
        if (_spareTexts.size() >= kSpareTexts) {
            break;
        }
        if (atom.kind == MwAtom::Text && atom.text.capacity() > 0) {
            _spareTexts.push_back(std::move(atom.text));
        }
    }
    _atoms.clear();
    _space = false;
    _leadingSpace = false;
}

size_t MwRun::freshOpens() const
{
    size_t k = _atoms.size();
    while (k > 0 && _atoms[k - 1].kind == MwAtom::Open) {
        --k;
    }
    return k;
}

bool MwRun::endsInSpace() const
{
    return _atoms.empty() || _atoms.back().isBreak()
        || (_atoms.back().kind == MwAtom::Text && mwIsSpace(_atoms.back().text.back()));
}

void MwRun::appendText(QStringView text)
{
    if (!_atoms.empty() && _atoms.back().kind == MwAtom::Text) {
        join(_atoms.back().text, text);
    } else {
        _atoms.push_back({ .kind = MwAtom::Text, .text = newText(text) });
    }
}

QString MwRun::newText(QStringView text)
{
    if (_spareTexts.empty()) {
        return text.toString();
    }
    QString made = std::move(_spareTexts.back());
    _spareTexts.pop_back();
    made.resize(text.size());
    std::copy(text.begin(), text.end(), made.data());
    return made;
}

void MwRun::join(QString& last, QStringView text)
{
    if (!text.isEmpty() && !last.isEmpty() && mwIsSpace(text.front()) && mwIsSpace(last.back())) {
        const qsizetype lead = mwLeadingSpace(text);
        const bool feed = std::any_of(text.begin(), text.begin() + lead, mwIsFeed);
        if (feed && !std::any_of(last.begin() + mwTrailingSpace(last), last.end(), mwIsFeed)) {
            last.append(u'\n');
        }
        text = text.mid(lead);
    }
    mwAppend(last, text);
}

void MwRun::insertText(size_t at, QStringView text)
{
    if (at > 0 && _atoms[at - 1].kind == MwAtom::Text) {
        join(_atoms[at - 1].text, text);
    } else {
        _atoms.insert(_atoms.begin() + qsizetype(at), { .kind = MwAtom::Text, .text = newText(text) });
    }
}

void MwRun::settleSpace(bool nextStartsWithSpace)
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

void MwRun::breakAtom(MwAtom::Kind kind)
{
    if (_oneLine) {
        space();
        return;
    }
    _space = false;
    // A break at the start of a mark's text lies before the mark.
    _atoms.insert(_atoms.begin() + qsizetype(freshOpens()), { .kind = kind });
}

char32_t MwRun::edgeOf(const MwAtom& atom, bool last)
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
        return atom.underscore ? u'_' : u'*';
    default:
        return u'\n';
    }
}

void MwRun::write(QString& out) const
{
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
                    pieces::appendBackslash(out);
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
            // A line starts without white space; the white space at the end of the run or before
            // a break is none.
            QStringView text = atom.text;
            if (lineStart) {
                text = text.mid(mwLeadingSpace(text));
            }
            if (i + 1 == n || _atoms[i + 1].isBreak()) {
                text.truncate(mwTrailingSpace(text));
            }
            if (text.isEmpty()) {
                break;
            }
            qsizetype from = out.size();
            const pieces::PageText written = pieces::appendPageText(out, text, _keepSpaces, _oneLine);
            if (addressLink) {
                const qsizetype end = written.firstSpace < 0 ? out.size() : written.firstSpace;
                if (QStringView(out).mid(from, end - from).contains(u'@')) {
                    const qsizetype grown = out.size();
                    bracketLink();
                    from += out.size() - grown;
                }
            }
            // A scheme and "://" before a mark, a link or code would take it in.
            if (pieces::endsWithScheme(out)) {
                out.insert(out.size() - 3, u'\\');
            }
            if (written.firstSpace >= 0) {
                wordEnds();
            }
            // An address with "@" in its word would be read with an e-mail address in it, which
            // markdown then ends at the next line break twice over (the marks of a quotation's
            // next line show): it is no address.
            // Each word is looked at once, however many addresses start in it: its end, and the
            // last "@" in it from its first address on.
            QList<qsizetype> escapes;
            qsizetype wordEnd = -1;
            qsizetype lastAt = -1;
            const QList<qsizetype> starts
                = written.mayHoldAddress ? pieces::webAddressStarts(QStringView(out).mid(from)) : QList<qsizetype>();
            for (const qsizetype found : starts) {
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
            lineStart = out.endsWith(u'\n');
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
                    pieces::insertBackslash(out, out.size() - 1);
                }
            }
            addresses.clear();
            addressLink.reset();
            if (!atom.bracketed.isEmpty()) {
                addressLink = std::make_pair(out.size(), i);
            }
            mwAppend(out, atom.text);
            lineStart = false;
            break;
        }
        case MwAtom::Code:
            wordEnds();
            pieces::appendCodeSpan(out, atom.text);
            // Code markdown cannot fence is written as words: a scheme at its end, like a text's.
            if (pieces::endsWithScheme(out)) {
                out.insert(out.size() - 3, u'\\');
            }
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
                const MwAtom& mark = _atoms[i];
                mwAppend(out, mark.underscore ? (mark.strong ? u"__" : u"_") : (mark.strong ? u"**" : u"*"));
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
}

} // namespace kestrine::markdown_writer
