#pragma once

#include <QString>

namespace kestrine {

// What the attachments tab can show of a file, decided on its name's ending, case ignored.
enum class AttachmentPreviewKind { None, Image, Pdf, Text };

AttachmentPreviewKind attachmentPreviewKind(const QString& fileName);

// The icon of a file in the list, by its ending (the first match wins; ".svg" has the plain icon
// although it previews as an image).
char16_t attachmentIconGlyph(const QString& fileName);

// "<n> B" below 1024, then KB and MB with one decimal.
QString formatAttachmentSize(qint64 bytes);

} // namespace kestrine
