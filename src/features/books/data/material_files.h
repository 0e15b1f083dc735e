#pragma once

#include "features/books/domain/learning_material.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

namespace kestrine {

// The files a material made from a picked file keeps, as the screens that open them read them: an
// EPUB book in the book reader (its chapters), a PDF in the PDF view, a text in a reading view of its
// own. A file that no screen opens is never imported. Blocking; callers run these on a worker.
namespace material_files {

// The view a material's own copy opens in, by its file suffix; none for an EPUB (read as chapters)
// and for a file no screen opens.
enum class Kind { Pdf, Text };
std::optional<Kind> kindOf(QStringView suffix);

// Whether the material is this machine's copy of a picked file, with no address to open: it opens
// in the view of its kind (the web material page opens those with an address).
bool isLocalFile(const LearningMaterial& material);

// The most a view reads: a PDF is shown from memory, a text is laid out whole.
constexpr qint64 kPdfMaxBytes = qint64(256) << 20;
constexpr qint64 kTextMaxBytes = qint64(16) << 20;

// Why a picked file is not imported, before anything of it is stored; none when a screen opens it:
// an EPUB, a PDF (its signature within its first 1024 bytes, as PDF readers look for it, and at most
// kPdfMaxBytes) or a text (at most kTextMaxBytes, and text, as a text/plain answer is). Any other
// file is refused.
std::optional<QString> whyNotImported(const QString& path);

// What the view of `kind` shows of the copy at `path`: a PDF's bytes, a text's markdown
// (plainTextMarkdown of its text). Fails with an ArgumentError saying why in the learner's words: a
// missing file, one past the view's bound, a text that is no text.
struct Opened {
    QByteArray pdf;
    QString markdown;
};
Opened open(const QString& path, Kind kind);

} // namespace material_files

} // namespace kestrine
