#pragma once

#include "features/tablet/domain/tablet_models.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace kestrine {

// A notebook's capture draft as loaded: its pages (with their image bytes) and the title typed.
struct CaptureDraft {
    std::vector<CapturedPage> pages;
    QString title;
};

// A page of a loaded draft whose photo or image file was gone: it can only be discarded (or, with
// its photo left, cropped anew).
inline bool captureFilesMissing(const CapturedPage& page)
{
    return page.original.isEmpty() || page.image.isEmpty();
}

// One page of the stored draft: everything but the image bytes, which live in the asset folder.
struct CaptureDraftEntry {
    QString original;
    QString image;
    QString text;
    QString rawText;
    std::optional<double> confidence;
    QString state;
    QString requestId;
    std::optional<QString> taskId;
};

struct CaptureDraftValue {
    QString title;
    std::vector<CaptureDraftEntry> pages;
};

// The stored value: one compact JSON object {"title", "pages": [{"original", "image", "text",
// "rawText", "confidence", "state", "requestId", "taskId"}...]}, keys in that order, confidence a
// real or null, taskId a text or null.
QByteArray encodeCaptureDraft(const CaptureDraftValue& draft);
// Reads a stored value. Anything but such an object, or a field of another kind (a missing text
// included), fails with a FormatError.
CaptureDraftValue decodeCaptureDraft(const QByteArray& value);

} // namespace kestrine
