#pragma once

// The inline content of a paragraph as the HTML markdown writer gathers it: text, marks, links and
// code as atoms, written as markdown once the paragraph ends.

#include "core/html/markdown_writer/markdown_characters.h"
#include "core/text/text_work.h"

#include <QString>
#include <QStringView>

#include <vector>

namespace kestrine::markdown_writer {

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
    // Of a mark: written with "_" rather than "*" (beside another mark, see settleMarks).
    bool underscore = false;

    bool isMark() const { return kind == Open || kind == Close; }
    bool isBreak() const { return kind == Break || kind == Edge; }
    bool isBlankText() const { return kind == Text && mwTrailingSpace(text) == 0; }
};

// The inline content of one paragraph, heading or link text, gathered piece by piece and written
// as markdown at the end, when what stands around every mark is known (markdown_marks.cpp settles
// the marks, markdown_inline_run.cpp the rest).
class MwRun final {
public:
    // Its work (each atom taken and settled) is counted into `work`.
    MwRun(bool keepSpaces, bool oneLine, TextWork& work)
        : _keepSpaces(keepSpaces)
        , _oneLine(oneLine)
        , _work(work)
    {
    }

    bool keepSpaces() const { return _keepSpaces; }

    // Starts anew as a run made so would, its memory kept: a run taken already.
    void restart(bool oneLine);

    // Text of the page, white space included.
    void text(QStringView source);

    // Words part here (a table cell's edge): a space, unless white space stands here already.
    void space();

    // A <br>: a line break between the pieces before and after it.
    void lineBreak() { breakAtom(MwAtom::Break); }
    // The edge of a block inside inline content: a line break, one for any number of edges.
    void edge() { breakAtom(MwAtom::Edge); }

    // A table's cell: its words part from the next cell's with a space, and the blocks inside it
    // (items, paragraphs, headings, quotations, rows of a table in it) from one another with a line
    // break, none at its ends. Cells nest: openCell gives what closeCell restores.
    qsizetype openCell();
    void closeCell(qsizetype outer);
    // The edge of a block inside a cell: a line break once the cell has words, else a space; outside
    // a cell, a space.
    void cellEdge();
    // The edge of a table's row: a line break; inside a cell, a block's edge there.
    void rowEdge();

    // Markdown made already (a link, a picture), written as it is; with its address in angle
    // brackets where a web address could be read on past it.
    void markdown(QString markdown, QString bracketed);

    // Code: code written right after code is one span with it ("foo" and "()"). In a link's words
    // too, brackets and all: markdown reads a code span before the brackets of a link.
    void code(const QString& code);

    // Opens a mark; -1 when one of its kind is open already (markdown cannot nest them).
    int open(bool strong);

    void close(int id, bool strong);

    bool isEmpty() const { return _atoms.empty(); }

    // Whether the content starts (ends) with white space or a break, which lies outside a link.
    bool startsWithSpace() const;
    bool endsWithSpace() const { return _space || (!_atoms.empty() && endsInSpace()); }

    // The markdown of the run, its lines parted by "\n" (a hard break ends its line with a
    // backslash), no white space at either end of a line; the run starts anew.
    QString take();
    // The same into `out` (its memory kept for the next paragraph).
    void takeInto(QString& out);

private:
    // Where the marks opened right at the end start.
    size_t freshOpens() const;

    bool endsInSpace() const;

    // Text of the page, its white space as the options keep it already.
    void addText(QStringView raw);
    void appendText(QStringView text);
    // A text atom's text, made in the memory of a text taken before when there is one.
    QString newText(QStringView text);

    // White space that meets white space (a mark's, a neighbour's) is one run: the first, with a
    // line break when either has one.
    static void join(QString& last, QStringView text);

    void insertText(size_t at, QStringView text);

    // A space owed by space() before the next piece, unless white space stands on either side.
    void settleSpace(bool nextStartsWithSpace);

    void breakAtom(MwAtom::Kind kind);

    // The first (or last) character an atom writes; a break and the ends of the run count as white
    // space.
    static char32_t edgeOf(const MwAtom& atom, bool last);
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
    void settleMarks();
    // Whether every mark stands as settle would leave it.
    static bool marksStand(const std::vector<MwAtom>& atoms, TextWork& work);
    // settleMarks' walk over the atoms, marks of "_" kept where they stand and made "*" where not.
    static void settle(std::vector<MwAtom>& atoms, TextWork& work);
    // Writes with "_" the marks that open right where others close (`later`), or those that close
    // there; false when no marks meet so.
    static bool underscoreWhereMarksMeet(std::vector<MwAtom>& atoms, bool later, TextWork& work);
    // Whether markdown pairs every mark as meant, as wide as meant, and leaves none as text (marks
    // beside a break, or beside a character whose class its versions differ on, are not judged).
    static bool marksReadAsMeant(const std::vector<MwAtom>& atoms, TextWork& work);
    static int openings(const std::vector<MwAtom>& atoms);
    // Joins the texts side by side into one, and the pieces of code.
    static void joinAtoms(std::vector<MwAtom>& atoms, TextWork& work);

    // Appends the markdown of the run to `out`, which is empty.
    void write(QString& out) const;

    bool _keepSpaces;
    bool _oneLine;
    TextWork& _work;
    std::vector<MwAtom> _atoms;
    // A space is owed before the next piece; one was owed before the first.
    bool _space = false;
    bool _leadingSpace = false;
    int _strongOpen = 0;
    int _emphasisOpen = 0;
    int _marks = 0;
    // The words, code and links added so far, and their number when the innermost open table cell
    // opened (-1: none is open).
    qsizetype _pieces = 0;
    qsizetype _cellPieces = -1;
    // Texts of paragraphs taken, whose memory the next texts take (a few paragraphs' worth).
    static constexpr size_t kSpareTexts = 64;
    std::vector<QString> _spareTexts;
};

} // namespace kestrine::markdown_writer
