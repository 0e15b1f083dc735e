#pragma once

#include <QString>

namespace kestrine {

// A pending request to open a note's article and locate a word in it. It has no equality on
// purpose: asking twice for the same note and word is a second request, and its listeners must
// hear it.
struct NoteOpenRequest {
    // The row id of the note's `articles` row.
    qint64 articleId = 0;
    // The text to locate, kept untrimmed.
    QString word;
};

} // namespace kestrine
