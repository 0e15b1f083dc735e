// A plain text field (a document of the service's library, a transcript, an import's pasted text)
// lays out a pasted run with no break opportunity in time linear in it.
#include "shared/widgets/long_run_wrap.h"

#include "support/thread_time.h"

#include <QAbstractTextDocumentLayout>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

#include <functional>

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

} // namespace
} // namespace kestrine
