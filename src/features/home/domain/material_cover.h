#pragma once

#include "features/books/domain/learning_material.h"

#include <QString>

namespace kestrine {

// Where a material card takes its cover from. A local path is shown only when it names a file
// inside the covers folder (the card checks that off the UI thread); when it does not, the card
// falls back to `networkUrl` (empty: the placeholder).
struct MaterialCoverSource {
    QString networkUrl;
    QString localPath;

    bool isEmpty() const { return networkUrl.isEmpty() && localPath.isEmpty(); }
    bool operator==(const MaterialCoverSource&) const = default;
};

// The cover rules of a card: an address starting with "http" from the network; for a material not
// uploaded from a file, a path starting with "/" from the service's origin and anything else as a
// local file; for an uploaded one the local file first, then a "/" path from the origin.
MaterialCoverSource materialCoverSource(const LearningMaterial& material, const QString& apiOrigin);

// "http://host:port" of the API base URL.
QString materialApiOrigin(const QString& apiBaseUrl);

} // namespace kestrine
