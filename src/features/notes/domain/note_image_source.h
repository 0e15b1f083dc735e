#pragma once

#include <QString>

#include <optional>

namespace kestrine {

struct AppConfig;

// Where the source of a note image points, by its form alone.
struct NoteImageSourceRef {
    enum class Kind {
        // "http://…" or "https://…": loaded from the web.
        Web,
        // "/…" or "file://…": a file on this machine, or an upload path of the service.
        Path,
        // Anything else: an attachment of the note, named by the part after the last "/".
        Attachment,
    };
    Kind kind = Kind::Attachment;
    // Web: the address. Path: the file path (none when its percent escapes are malformed).
    // Attachment: the attachment's name.
    std::optional<QString> value;
};

NoteImageSourceRef classifyNoteImageSource(const QString& source);

// The service address of a path holding "/uploads/": the API origin followed by the path (with a
// "/" between them when the path has none). None for any other path, and for a path that would
// lead away from the service's own origin.
std::optional<QString> noteImageUploadUrl(const QString& path, const AppConfig& config);

// Whether `source` names the web by its first four letters: such pictures are shown uncropped.
bool noteImageSourceLooksWeb(const QString& source);

} // namespace kestrine
