// A plain text field (a document of the service's library, a transcript, an import's pasted text)
// lays out a pasted run with no break opportunity in time linear in it, and its caret's blink on a
// long cluster costs what it costs in words, as in the note's edit field.
#include "shared/widgets/long_run_wrap.h"

#include "features/notes/presentation/editor/note_edit_field.h"

#include "support/thread_time.h"

#include <QAbstractTextDocumentLayout>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <utility>

namespace kestrine {
namespace {

using test::compareCpuMs;
using test::CostComparison;
using test::sameBytesAsWords;

// Every paragraph of the field laid out, as showing it does.
void layOut(QPlainTextEdit& field)
{
    for (QTextBlock block = field.document()->begin(); block.isValid(); block = block.next()) {
        field.document()->documentLayout()->blockBoundingRect(block);
    }
}

struct Field {
    Field()
    {
        edit.resize(400, 800);
        breakLongRunsAnywhere(&edit);
        edit.show();
    }
    QPlainTextEdit edit;
};

TEST(LongRunWrap, ALongRunIsLaidOutAsFastAsTheSameBytesAsWords)
{
    // 256 KB of "&" in a plain text field took 5.9 s in one step, the same bytes as words 70 ms.
    constexpr qsizetype kBytes = 128 * 1024;
    struct Case {
        const char* name;
        std::function<void(QPlainTextEdit&, const QString&)> put;
    };
    const Case cases[] = {
        { "set as the field's text", [](QPlainTextEdit& edit, const QString& text) { edit.setPlainText(text); } },
        { "pasted after a line of words",
            [](QPlainTextEdit& edit, const QString& text) {
                edit.setPlainText(QStringLiteral("A line of words before it."));
                edit.moveCursor(QTextCursor::End);
                edit.insertPlainText(text);
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Field hostile;
        Field words;
        // Breaking the run at word boundaries took 26 to 50 times the words at this size; a loaded
        // machine moves the linear ratio (1.4 to 2 alone) up to 6 now and then.
        const CostComparison compared = compareCpuMs(
            [&] {
                c.put(hostile.edit, QString(kBytes, QLatin1Char('&')));
                layOut(hostile.edit);
            },
            [&] {
                c.put(words.edit, sameBytesAsWords(kBytes));
                layOut(words.edit);
            },
            10, 2);
        EXPECT_TRUE(compared.holds) << compared.firstMs << " ms against " << compared.secondMs << " ms for words";
        // Nothing of the text changes.
        EXPECT_TRUE(hostile.edit.toPlainText().endsWith(QString(kBytes, QLatin1Char('&'))));
    }
}

TEST(LongRunWrap, WordsBreakAtWordsAndARunAnywhere)
{
    const QString half = QString(200, QLatin1Char('x'));
    struct Case {
        const char* name;
        std::function<void(QPlainTextEdit&)> act;
        QTextOption::WrapMode expected;
    };
    const Case cases[] = {
        { "ordinary words", [](QPlainTextEdit& edit) { edit.setPlainText(sameBytesAsWords(64 * 1024)); },
            QTextOption::WrapAtWordBoundaryOrAnywhere },
        { "a long run", [](QPlainTextEdit& edit) { edit.setPlainText(QString(4096, QLatin1Char('&'))); },
            QTextOption::WrapAnywhere },
        { "words set again after a run",
            [](QPlainTextEdit& edit) {
                edit.setPlainText(QString(4096, QLatin1Char('&')));
                edit.setPlainText(QStringLiteral("short words again"));
            },
            QTextOption::WrapAtWordBoundaryOrAnywhere },
        // Two short runs that a deleted space joins into one long run, far from either end of the
        // paragraph: only the change and what stands beside it is read.
        { "a key joining two runs in a long paragraph",
            [half](QPlainTextEdit& edit) {
                const QString words = sameBytesAsWords(16 * 1024);
                edit.setPlainText(words + half + QLatin1Char(' ') + half + words);
                QTextCursor at(edit.document());
                at.setPosition(int(words.size() + half.size()));
                at.deleteChar();
            },
            QTextOption::WrapAnywhere },
        { "typing words into a field",
            [](QPlainTextEdit& edit) { QTest::keyClicks(&edit, QStringLiteral("a few words")); },
            QTextOption::WrapAtWordBoundaryOrAnywhere },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Field field;
        c.act(field.edit);
        EXPECT_EQ(field.edit.wordWrapMode(), c.expected);
    }
}

// What four blinks of the caret cost the field, once it has the focus (only then is the caret drawn
// and where it stands asked): where the caret stands in its line (Qt shaped the whole line for it
// when it had let go of the line's glyphs after drawing it), and the repaint of its place.
template <class Field> double blinksMs(Field& field)
{
    field.activateWindow();
    field.setFocus();
    QCoreApplication::processEvents();
    const double start = test::threadCpuMs();
    for (int i = 0; i < 4; ++i) {
        const QRect caret = field.cursorRect();
        field.viewport()->repaint(caret.adjusted(-2, -2, 2, 2));
    }
    return test::threadCpuMs() - start;
}

// A plain field or the note's edit field showing `text`, its caret at the end.
struct BlinkingFields {
    explicit BlinkingFields(const QString& text)
    {
        plain.edit.setPlainText(text);
        plain.edit.moveCursor(QTextCursor::End);
        note.resize(400, 800);
        note.show();
        note.setNoteText(text);
        note.setNoteCursor(NoteCursor::collapsed(int(text.size())));
    }
    Field plain;
    NoteEditField note;
};

TEST(LongRunWrap, ACaretBlinkOnALongClusterCostsTheSameWhateverItsLength)
{
    // A line of one long cluster of zero-width marks is one line however long: each blink shaped it
    // again, 256 KB of marks on one base 1.7 to 2.4 s a blink for as long as the field was shown. A
    // blink now costs what drawing the caret's line costs: in the edit field a block holds at most
    // kLongestShownBlock and a little more; a plain field draws its one line (5 ms at 256 KB).
    constexpr qsizetype kUnits = 16 * 1024;
    struct Case {
        const char* name;
        QString (*text)(qsizetype units);
    };
    const Case cases[] = {
        { "a base and acute accents",
            [](qsizetype units) { return QStringLiteral("a") + QString(units, QChar(0x0301)); } },
        { "a base and joiners", [](qsizetype units) { return QStringLiteral("a") + QString(units, QChar(0x200D)); } },
        { "pictographs joined",
            [](qsizetype units) { return QStringLiteral("\U0001F469\u200D").repeated(units / 3); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BlinkingFields small(c.text(kUnits));
        BlinkingFields large(c.text(4 * kUnits));
        for (const auto& [name, note] :
            { std::pair("a plain field", false), std::pair("the note's edit field", true) }) {
            SCOPED_TRACE(name);
            const bool inNote = note;
            const auto blinks = [inNote](BlinkingFields& fields) {
                return inNote ? blinksMs(fields.note) : blinksMs(fields.plain.edit);
            };
            // The least of three, measured again when past the bound.
            double smallMs = 0;
            double largeMs = 0;
            for (int round = 0; round < 3 && (round == 0 || largeMs >= 2 * smallMs + 16); ++round) {
                smallMs = std::numeric_limits<double>::max();
                largeMs = std::numeric_limits<double>::max();
                for (int run = 0; run < 3; ++run) {
                    smallMs = std::min(smallMs, blinks(small));
                    largeMs = std::min(largeMs, blinks(large));
                }
            }
            EXPECT_LT(largeMs, 2 * smallMs + 16) << largeMs << " ms at four times the length against " << smallMs;
        }
    }
}

} // namespace
} // namespace kestrine
