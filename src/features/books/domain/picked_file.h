#pragma once

#include <QString>

namespace kestrine {

// The names taken from a file the learner picked. Paths may come with either separator (a path
// typed or pasted on Windows keeps its "\").

// The last part of the path, split at "/" and "\": the file's own name, never the folders above it.
QString pickedFileName(const QString& path);
// The text after the last "." of the file's own name, in lower case ("" when it has none, so a
// dot in a folder's name never counts).
QString pickedFileSuffix(const QString& path);

} // namespace kestrine
