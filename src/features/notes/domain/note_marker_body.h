#pragma once

#include "features/notes/domain/note_markdown_dialect.h"

#include <QString>

#include <optional>
#include <vector>

namespace kestrine {

// One run of a learning-marker card's body as shown: plain, bold, or a learning span's label.
struct NoteMarkerBodyRun {
    enum class Style { Plain, Bold, Span };
    Style style = Style::Plain;
    QString text;
    std::optional<NoteMarkerType> markerType {};
    bool operator==(const NoteMarkerBodyRun&) const = default;
};

// The body of a marker card: three or more line breaks become two; "> " and a ">" ending its line
// are dropped; a learning span shows its label; "**x**" on one line is bold; "* " or "- " at the
// start of a line becomes a bullet. Neighbouring runs of one style are joined.
std::vector<NoteMarkerBodyRun> noteMarkerBodyRuns(const QString& body);

} // namespace kestrine
