#pragma once

#include <QString>

namespace kestrine::text {

// Puts together two texts that were both edited from `base`, line by line. Lines end at "\n"; a
// "\n" at the very end belongs to the end of the text, not to an empty last line, so a text whose
// last line has no "\n" needs no special care.
//
// Each side's changes are the runs of base lines it replaced, removed or inserted lines between, as
// a shortest line difference finds them. A change that no change of the other side touches is
// applied, also when the other side changed the line right before or after it. Where both sides
// changed the same base lines, or inserted at the same place, both versions of that stretch are
// kept one after the other, `ours` first, the lines they begin and end with in common written once.
// So no line that either side added or changed is lost, and no two lines are ever joined into one.
// The text ends with "\n" when the side that wrote its last line ends so (for a last line both
// sides kept, the side that changed the ending decides); a blank last line always has its "\n".
QString mergeLines(const QString& base, const QString& ours, const QString& theirs);

} // namespace kestrine::text
