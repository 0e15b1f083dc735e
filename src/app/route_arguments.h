#pragma once

#include "app/routing/route_state.h"
#include "features/books/domain/learning_material.h"

#include <QString>

#include <optional>

namespace kestrine {

// What the route builders read from a location for the pages that take more than an id. A path
// parameter named as an integer is parsed strictly: a malformed one fails the page's build with a
// FormatError.

// A required path parameter as text.
QString pathText(const RouteState& state, const QString& name);
// A required path parameter as an integer.
qint64 pathInteger(const RouteState& state, const QString& name);

// "/documents/:documentId/read": the query "offset" as an integer (none when missing or not a
// number) and the query "quote".
struct ReaderPageArguments {
    QString documentId;
    std::optional<qint64> offset;
    std::optional<QString> quote;
};
ReaderPageArguments readerPageArguments(const RouteState& state);

// "/books/:materialId/read": the query "from" says where the book lives ("local": this machine,
// "service"); without it a LearningMaterial extra object of that id says (its `ref`), else the book
// is the service's. A book of this machine is the material of that number of the learner who opens
// it (the reader's). The title is the name of a LearningMaterial extra object.
struct BookReaderArguments {
    qint64 materialId = 0;
    bool onThisMachine = false;
    std::optional<QString> title;
};
BookReaderArguments bookReaderArguments(const RouteState& state);

// "/materials/:materialId/view": the extra object, which must be a LearningMaterial.
LearningMaterial materialWebViewArgument(const RouteState& state);

// "/community/publish": "title", "desc" and "content" of an extra map (QVariantMap) of text values.
struct NotePublishArguments {
    std::optional<QString> title;
    std::optional<QString> description;
    std::optional<QString> content;
};
NotePublishArguments notePublishArguments(const RouteState& state);

// "/community/note/:noteId": the first tab, or the comments (1) for query "tab=comments".
struct NoteDetailArguments {
    qint64 noteId = 0;
    int initialTab = 0;
};
NoteDetailArguments noteDetailArguments(const RouteState& state);

// "/vocab-graph": the query "word".
std::optional<QString> vocabularyGraphWord(const RouteState& state);

} // namespace kestrine
