#pragma once

#include <QString>

namespace kestrine {

// An id as exactly one segment of a request path, percent-encoded. Ids come from the service and
// from local rows; one that could step out of its segment ("/", "?", "#", ".", "..") or names no
// resource at all (empty) is refused with an ArgumentError before any request is built, so a
// stored id can never steer a request that carries the session token to another endpoint.
QString pathSegment(const QString& id);
QString pathSegment(qint64 id);

} // namespace kestrine
