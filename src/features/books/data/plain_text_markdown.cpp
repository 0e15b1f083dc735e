/*
 * Splits plain text into paragraphs at blank lines and writes each as markdown, either as a fenced
 * block or as escaped text with hard breaks. One pass over the lines collects views of a paragraph
 * until a blank line or the end of the text flushes it. The views point into one normalised copy
 * of the text, which must stay unchanged while they are in use.
 */
#include "features/books/data/plain_text_markdown.h"

#include "core/html/markdown_writer/markdown_inline_run.h"
#include "core/html/markdown_writer/markdown_pieces.h"
#include "core/text/text_work.h"

#include <QStringView>

#include <algorithm>
#include <vector>

namespace kestrine {

namespace {

// An empty line counts as blank too, since all_of holds for an empty range.
bool plainIsBlank(QStringView line)
{
    return std::all_of(line.begin(), line.end(), [](QChar c) { return c == u' ' || c == u'\t' || c == u'\f'; });
}

bool plainStartsIndented(QStringView line)
{
    return !line.isEmpty() && (line.front() == u' ' || line.front() == u'\t');
}

// Whether a paragraph's spaces are its layout: a line after the first indented (a first line
// indented alone is a paragraph's indent, which prose has), a lone line indented, or a tab.
bool plainIsLaidOut(const std::vector<QStringView>& lines)
{
    // For example, "a" followed by "  b" is laid out, "  a" followed by "b" is not, and "  a"
    // alone is.
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].contains(u'\t') || ((i > 0 || lines.size() == 1) && plainStartsIndented(lines[i]))) {
            return true;
        }
    }
    return false;
}

QStringView plainWithoutTrailingSpace(QStringView line)
{
    while (!line.isEmpty() && (line.back() == u' ' || line.back() == u'\t' || line.back() == u'\f')) {
        line.chop(1);
    }
    return line;
}

} // namespace

QString plainTextMarkdown(const QString& text, TextWork* work)
{
    TextWork own;
    TextWork& counted = work ? *work : own;
    // A browser ends a line at a carriage return, alone or before a line feed.
    QString lines = text;
    // The pair must be replaced first: otherwise "\r\n" would become two line feeds, and the blank
    // line between them would split a paragraph.
    if (lines.contains(u'\r')) {
        lines.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
    }
    markdown_writer::MwRun run(true, false, counted);
    QString out;
    std::vector<QStringView> paragraph;
    const auto writeParagraph = [&] {
        // Several blank lines in a row come here with nothing collected and add no extra
        // separator.
        if (paragraph.empty()) {
            return;
        }
        if (!out.isEmpty()) {
            out.append(QLatin1String("\n\n"));
        }
        if (plainIsLaidOut(paragraph)) {
            // The collected lines lie next to each other in one buffer, so the span from the first
            // one's start to the last one's end takes in the line feeds between them. Lines of 1
            // and 2 characters at offsets 0 and 2 give 2 + 2 - 0 = 4 characters.
            const QStringView whole(
                paragraph.front().data(), paragraph.back().data() + paragraph.back().size() - paragraph.front().data());
            out.append(markdown_writer::pieces::fencedCode(whole.toString()));
        } else {
            for (size_t i = 0; i < paragraph.size(); ++i) {
                if (i > 0) {
                    run.lineBreak();
                }
                run.text(plainWithoutTrailingSpace(paragraph[i]));
            }
            // What would begin a block at a line's start (a heading's "#", a list's "1.") stays text.
            const QString written = run.take();
            const QStringView lines = written;
            for (qsizetype at = 0; at <= lines.size();) {
                qsizetype end = lines.indexOf(u'\n', at);
                if (end < 0) {
                    end = lines.size();
                }
                const QStringView line = lines.sliced(at, end - at);
                // A negative result means nothing to escape. An index of 1 in "1. x" would give
                // "1\. x".
                const qsizetype escape = markdown_writer::pieces::lineStartEscape(line);
                if (escape >= 0) {
                    out.append(line.first(escape)).append(u'\\').append(line.sliced(escape));
                } else {
                    out.append(line);
                }
                if (end < lines.size()) {
                    out.append(u'\n');
                }
                at = end + 1;
            }
        }
        paragraph.clear();
    };
    const QStringView all = lines;
    qsizetype start = 0;
    // The bound includes the size itself, so the piece after the last line feed is read even when
    // empty.
    while (start <= all.size()) {
        qsizetype end = all.indexOf(u'\n', start);
        if (end < 0) {
            end = all.size();
        }
        const QStringView line = all.sliced(start, end - start);
        // The extra one stands for the line feed, so that empty lines are counted as work too.
        counted.step(size_t(line.size()) + 1);
        if (plainIsBlank(line)) {
            writeParagraph();
        } else {
            paragraph.push_back(line);
        }
        start = end + 1;
    }
    // Text that does not end in a blank line still has its last paragraph waiting here.
    writeParagraph();
    return out;
}

} // namespace kestrine
