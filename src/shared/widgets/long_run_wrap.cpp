#include "shared/widgets/long_run_wrap.h"

#include "core/text/shown_breaks.h"
#include "shared/widgets/caret_block_cache.h"

#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace kestrine {

namespace {

// Whether the text from `from` to `to` (positions of `document`), with what stands beside it, holds
// a run Qt would break in quadratic time. A run that a change made long holds the change's place
// and reaches past it on one side by more than kLongestUnbrokenRun if it reaches past the window at
// all, so only the change and as much on each side is read: a key in a long paragraph costs what a
// key costs.
bool holdsLongRun(QTextDocument* document, int from, int to)
{
    const int reach = int(kLongestUnbrokenRun) + 1;
    QTextCursor window(document);
    window.setPosition(std::max(0, from - reach));
    window.setPosition(std::min(document->characterCount() - 1, to + reach), QTextCursor::KeepAnchor);
    return !shownBreakRuns(window.selectedText()).empty();
}

} // namespace

void breakLongRunsAnywhere(QPlainTextEdit* field)
{
    keepCaretBlockShaped(field);
    QTextDocument* document = field->document();
    // The document tells its own slots of a change before its layout lays the changed text out, so
    // the mode is set before any line of the run is broken.
    QObject::connect(document, &QTextDocument::contentsChange, field, [field, document](int at, int, int added) {
        const bool whole = at == 0 && added >= document->characterCount() - 1;
        const bool anywhere = field->wordWrapMode() == QTextOption::WrapAnywhere;
        if (anywhere && !whole) {
            return;
        }
        const bool wanted = holdsLongRun(document, at, at + added);
        if (wanted != anywhere) {
            field->setWordWrapMode(wanted ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
        }
    });
}

} // namespace kestrine
