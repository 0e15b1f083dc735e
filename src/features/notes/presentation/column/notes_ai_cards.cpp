/*
 * Builds the Markdown-like cards that are inserted into a note, and sorts a selected text into a
 * target type for the deep analysis. Both cards start with a ":::card" line naming their kind,
 * list the words that are not empty, and close with ":::".
 */
#include "features/notes/presentation/column/notes_ai_cards.h"

#include "core/text/text_util.h"

#include <QRegularExpression>

namespace kestrine {

namespace {

// Leaves the line open, so that the caller can add the meaning and must add the line feed. "run"
// with the phonetic "ran" gives "- **run** /ran/".
QString aiCardWordHead(const SentenceWordInfo& word)
{
    QString line = QStringLiteral("- **") + word.word + QStringLiteral("**");
    if (word.phonetic) {
        line += QStringLiteral(" /") + *word.phonetic + QLatin1Char('/');
    }
    return line;
}

} // namespace

QString notesTranslationCard(const QString& translation, const std::vector<SentenceWordInfo>& words)
{
    // The leading line feed puts the opening marker on a line of its own even when the cursor
    // stands within a line.
    QString card = QStringLiteral("\n:::card translation\n\n") + translation + QStringLiteral("\n\n");
    for (const SentenceWordInfo& word : words) {
        if (word.word.isEmpty()) {
            continue;
        }
        card += aiCardWordHead(word);
        if (word.meaningCn) {
            card += QLatin1Char(' ') + *word.meaningCn;
        }
        card += QLatin1Char('\n');
    }
    return card + QStringLiteral(":::\n");
}

QString notesVocabularyCard(const std::vector<SentenceWordInfo>& candidates, const QStringList& chunks)
{
    QString card = QStringLiteral("\n:::card vocabulary\n\n");
    if (!chunks.isEmpty()) {
        // The chunks "look after" and "give up" become one quoted line: "> look after / give up".
        card += QStringLiteral("> ") + chunks.join(QStringLiteral(" / ")) + QStringLiteral("\n\n");
    }
    for (const SentenceWordInfo& word : candidates) {
        if (word.word.isEmpty()) {
            continue;
        }
        card += aiCardWordHead(word);
        if (word.meaningCn) {
            card += QStringLiteral(" \u2014 ") + *word.meaningCn;
        }
        card += QLatin1Char('\n');
    }
    return card + QStringLiteral(":::\n");
}

// "don't" is a WORD and "look after" a PHRASE. Anything else is a SENTENCE, including "look
// after." with its full stop, a word with a digit or hyphen, and an empty text.
QString notesDeepAnalysisTargetType(const QString& text)
{
    // "$" of ECMAScript is the end of the text only ("\z"); PCRE2's would allow a final line feed.
    static const QString word = QStringLiteral("[A-Za-z]+(?:['\\x{2019}\\x{2018}][A-Za-z]+)?");
    static const QRegularExpression wordPattern(QStringLiteral("\\A") + word + QStringLiteral("\\z"));
    // %1 is the word pattern and %2 the whitespace class. The group must match at least once, so a
    // phrase has two words or more.
    static const QRegularExpression phrasePattern(
        QStringLiteral("\\A%1(?:%2+%1)+\\z").arg(word, QString::fromLatin1(text::kWhitespaceClass)));
    const QString trimmed = text::trim(text);
    if (wordPattern.match(trimmed).hasMatch()) {
        return QStringLiteral("WORD");
    }
    if (phrasePattern.match(trimmed).hasMatch()) {
        return QStringLiteral("PHRASE");
    }
    return QStringLiteral("SENTENCE");
}

} // namespace kestrine
