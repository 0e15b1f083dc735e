/*
 * Implements the plain data that travels through a request and its answer. Request headers pass
 * through one replacing setter, so a name occurs once there, while an answer's headers are a raw
 * list that can repeat a name. Both lookups scan from the front and share one case-blind
 * comparison.
 */
#include "core/network/http_types.h"

#include "core/async/run_on_worker.h"
#include "core/network/http_client.h"

#include <utility>

namespace kestrine {

namespace {
bool sameName(const QByteArray& a, const QByteArray& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}
} // namespace

HttpHeaders::HttpHeaders(std::initializer_list<Entry> entries)
{
    // Given { "A", "1" } and { "a", "2" }, only the second survives, because each entry goes
    // through set().
    for (const Entry& entry : entries) {
        set(entry.first, entry.second);
    }
}

void HttpHeaders::set(const QByteArray& name, const QByteArray& value)
{
    // Dropping the old entries first also moves a replaced name to the end of the sending order.
    remove(name);
    _entries.append({ name, value });
}

void HttpHeaders::remove(const QByteArray& name)
{
    _entries.removeIf([&name](const Entry& entry) { return sameName(entry.first, name); });
}

bool HttpHeaders::contains(const QByteArray& name) const
{
    return value(name).has_value();
}

std::optional<QByteArray> HttpHeaders::value(const QByteArray& name) const
{
    for (const Entry& entry : _entries) {
        if (sameName(entry.first, name)) {
            return entry.second;
        }
    }
    return std::nullopt;
}

HttpResponse::~HttpResponse()
{
    // The body goes with it: giving back the pages of tens of megabytes takes milliseconds too.
    if (body.size() > kDecodeOnCallerBytes) {
        // Both members are moved out, so this thread has only their emptied shells left to
        // destroy.
        releaseOnWorker(std::make_pair(std::move(data), std::move(body)));
    }
}

std::optional<QByteArray> HttpResponse::header(const QByteArray& name) const
{
    for (const auto& entry : headers) {
        if (sameName(entry.first, name)) {
            return entry.second;
        }
    }
    return std::nullopt;
}

MultipartPart MultipartPart::field(const QString& name, const QString& value)
{
    MultipartPart part;
    part.name = name;
    part.data = value.toUtf8();
    return part;
}

MultipartPart MultipartPart::bytes(
    const QString& name, QByteArray data, const QString& fileName, const QString& contentType)
{
    MultipartPart part;
    part.name = name;
    part.data = std::move(data);
    // Assigning engages the optional, so even an empty name counts as given; field() leaves it
    // unset.
    part.fileName = fileName;
    part.contentType = contentType;
    return part;
}

MultipartPart MultipartPart::file(
    const QString& name, const QString& filePath, const QString& fileName, const QString& contentType)
{
    MultipartPart part;
    part.name = name;
    part.filePath = filePath;
    part.fileName = fileName;
    part.contentType = contentType;
    return part;
}

} // namespace kestrine
