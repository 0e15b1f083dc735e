/*
 * Runs an HTTP or HTTPS server on loopback whose answers a test scripts and whose requests it
 * reads back. Each request passes through handle() on a server thread: the admission rule first,
 * then a stall or a stream, else the body is read, the request recorded, a hold waited for and the
 * route's handler asked. Routes, holds, streams and recorded requests share `_mutex`, and
 * `_changed` announces new requests and the stop. Holds and streams have mutexes of their own,
 * taken after `_mutex` where both are needed. stop() must wake every waiting request before it
 * joins the server's thread.
 */
#include "support/service_stub.h"

#include <httplib.h>

#include <QByteArray>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/bio.h>
#include <openssl/pem.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <utility>

namespace kestrine::test {

namespace {

std::string lower(std::string text)
{
    // tolower() is undefined for negative values, so bytes above 127 must arrive as unsigned char.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

template <class Map> std::optional<std::string> first(const Map& map, const std::string& key)
{
    auto it = map.find(key);
    return it == map.end() ? std::nullopt : std::optional<std::string>(it->second);
}

} // namespace

std::optional<std::string> StubRequest::header(const std::string& name) const
{
    // handle() stores header names in lower case, so "SaToken" and "satoken" find the same entry.
    return first(headers, lower(name));
}

std::optional<std::string> StubRequest::param(const std::string& name) const
{
    return first(params, name);
}

Json StubRequest::json() const
{
    return Json::parse(body);
}

StubResponse StubResponse::json(const Json& body, int status)
{
    StubResponse response;
    response.status = status;
    response.body = body.dump();
    return response;
}

StubResponse StubResponse::text(std::string body, std::string contentType, int status)
{
    StubResponse response;
    response.status = status;
    response.body = std::move(body);
    response.contentType = std::move(contentType);
    return response;
}

StubHold::StubHold(bool held, size_t count)
    : _held(held)
    , _left(count)
{
}

StubHold::~StubHold()
{
    // Waiting requests still use the mutex and the condition variable, so the destructor lets them
    // go and stays until the last has counted itself out.
    std::unique_lock lock(_mutex);
    _abandoned = true;
    _changed.notify_all();
    _changed.wait(lock, [this] { return _waiting == 0; });
}

void StubHold::release()
{
    {
        // Changed under the lock, so that a request between its check and its sleep cannot miss
        // the wake-up.
        std::lock_guard lock(_mutex);
        _held = false;
    }
    _changed.notify_all();
}

void StubHold::close()
{
    // Nobody waits for a hold to close, so nothing is notified. A request woken by release() that
    // has not yet looked again goes on waiting if close() comes first.
    std::lock_guard lock(_mutex);
    _held = true;
}

size_t StubHold::waiting() const
{
    std::lock_guard lock(_mutex);
    return _waiting;
}

// Returns true when released and false when abandoned, which handle() answers with 503. On a hold
// that is open it returns at once.
bool StubHold::pass()
{
    std::unique_lock lock(_mutex);
    ++_waiting;
    _changed.wait(lock, [this] { return !_held || _abandoned; });
    --_waiting;
    // Wakes a destructor waiting for the last request to leave.
    _changed.notify_all();
    return !_abandoned;
}

// Decides whether the hold applies to one more request. With a count of 2 the first two are taken
// and the third goes straight to its handler; kEveryRequest is never counted down.
bool StubHold::takes()
{
    std::lock_guard lock(_mutex);
    if (_left == 0) {
        return false;
    }
    if (_left != kEveryRequest) {
        --_left;
    }
    return true;
}

void StubHold::abandon()
{
    {
        std::lock_guard lock(_mutex);
        // Nothing sets this back: from here on pass() returns false at once, whether the hold is
        // open or closed.
        _abandoned = true;
    }
    _changed.notify_all();
}

StubStream::StubStream(size_t allowed, std::optional<size_t> declaredLength)
    : _allowed(allowed)
    , _declaredLength(declaredLength)
{
}

void StubStream::allow(size_t bytes)
{
    {
        std::lock_guard lock(_mutex);
        // The allowance is a running total: 1000 allowed at the start and 500 more here let 1500
        // bytes out in all.
        _allowed += bytes;
    }
    _changed.notify_all();
}

size_t StubStream::sent() const
{
    std::lock_guard lock(_mutex);
    return _sent;
}

void StubStream::end()
{
    {
        std::lock_guard lock(_mutex);
        // Ends the body even if allowed bytes are still unsent, unlike endOnceSent(), which lets
        // them out first.
        _ended = true;
    }
    _changed.notify_all();
}

void StubStream::endOnceSent()
{
    {
        std::lock_guard lock(_mutex);
        _endOnceSent = true;
    }
    _changed.notify_all();
}

// Blocks until bytes may go out or the stream is to end; 0 means the end. With 100 allowed and 40
// sent it gives 60, or kChunkBytes if that is less.
size_t StubStream::nextChunk()
{
    std::unique_lock lock(_mutex);
    _changed.wait(lock, [this] { return _ended || _sent < _allowed || _endOnceSent; });
    if (_sent >= _allowed) {
        return 0;
    }
    return _ended ? 0 : std::min(_allowed - _sent, kChunkBytes);
}

void StubStream::writing()
{
    std::lock_guard lock(_mutex);
    // A client that stops reading makes the write block; this moment lets waitUntilHeldBack() tell
    // how long it has been stuck.
    _writingSince = std::chrono::steady_clock::now();
}

// Closes what writing() opened. A failed write comes here with 0 bytes, so `sent` stays true to
// what was written while the mark is still cleared.
void StubStream::wentOut(size_t bytes)
{
    {
        std::lock_guard lock(_mutex);
        _sent += bytes;
        _writingSince.reset();
    }
    _changed.notify_all();
}

// True when a single write has been blocked for at least `stuck`, false when the stream ended or
// all allowed bytes went out. It has no time limit beyond these.
bool StubStream::waitUntilHeldBack(std::chrono::milliseconds stuck)
{
    std::unique_lock lock(_mutex);
    while (!_ended && _sent < _allowed) {
        if (_writingSince && std::chrono::steady_clock::now() - *_writingSince >= stuck) {
            return true;
        }
        // Time passing notifies nobody, so the age of the write is looked at again every 10 ms.
        _changed.wait_for(lock, std::chrono::milliseconds(10));
    }
    return false;
}

ServiceStub::ServiceStub()
    : _server(std::make_unique<httplib::Server>())
{
    start();
}

ServiceStub::ServiceStub(const TlsCredentials& tls)
    : _https(true)
{
    // The BIO reads the array in place without copying, so `tls` must outlive the parsing below.
    BIO* certBio = BIO_new_mem_buf(tls.certificatePem.constData(), int(tls.certificatePem.size()));
    BIO* keyBio = BIO_new_mem_buf(tls.privateKeyPem.constData(), int(tls.privateKeyPem.size()));
    X509* cert = PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr);
    EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
    BIO_free(certBio);
    BIO_free(keyBio);
    if (!cert || !key) {
        throw std::runtime_error("service stub: unreadable TLS credentials");
    }
    // The server context takes its own references.
    _server = std::make_unique<httplib::SSLServer>(cert, key);
    X509_free(cert);
    EVP_PKEY_free(key);
    start();
}

ServiceStub::~ServiceStub()
{
    stop();
}

void ServiceStub::start()
{
    // One request per connection: no idle keep-alive connection holds a worker when the stub stops.
    _server->set_keep_alive_max_count(1);
    // A GET comes without a content reader, and handle() then takes the body from the request
    // itself; the other methods hand over a reader.
    const auto plain = [this](const httplib::Request& req, httplib::Response& res) { handle(&req, &res, nullptr); };
    const auto reading = [this](const httplib::Request& req, httplib::Response& res,
                             const httplib::ContentReader& reader) { handle(&req, &res, &reader); };
    _server->Get(".*", plain);
    _server->Post(".*", reading);
    _server->Put(".*", reading);
    _server->Patch(".*", reading);
    _server->Delete(".*", reading);
    // Bound before the thread starts, so the port is known as soon as the constructor returns.
    _port = _server->bind_to_any_port("127.0.0.1");
    if (_port <= 0) {
        throw std::runtime_error("service stub: no free port");
    }
    // Set when listening ends, so a server that fails to listen ends the wait below instead of
    // leaving it to spin forever.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    _thread = std::thread([this, ended]() {
        _server->listen_after_bind();
        *ended = true;
    });
    // stop() does nothing to a server that has not started listening yet, so wait for that.
    while (!_server->is_running() && !*ended) {
        std::this_thread::yield();
    }
}

// The order matters: waiting requests are let go first, then the server is stopped and its thread
// joined. `_mutex` is free again by then, because the requests need it to leave their waits. A
// second call finds nothing left to join.
void ServiceStub::stop()
{
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
        for (const auto& [route, hold] : _holds) {
            hold->abandon();
        }
        for (const auto& stream : _streams) {
            stream->end();
        }
    }
    _changed.notify_all();
    if (_server) {
        _server->stop();
    }
    if (_thread.joinable()) {
        _thread.join();
    }
}

void ServiceStub::on(const std::string& method, const std::string& path, StubHandler handler)
{
    std::lock_guard lock(_mutex);
    // Replaces the whole route, a stall or a stream included. Requests under way keep the copy
    // they took, but a held one looks the route up again.
    _routes[{ method, path }] = Route { .handler = std::move(handler) };
}

void ServiceStub::admitOnly(std::function<bool(const StubRequest&)> rule)
{
    std::lock_guard lock(_mutex);
    // The rule runs while `_mutex` is held, so it must not call back into the stub.
    _admits = std::move(rule);
}

void ServiceStub::onJson(const std::string& method, const std::string& path, const Json& body, int status)
{
    on(method, path, [body, status](const StubRequest&) { return StubResponse::json(body, status); });
}

void ServiceStub::stall(const std::string& method, const std::string& path)
{
    std::lock_guard lock(_mutex);
    _routes[{ method, path }] = Route { .stall = Stall::beforeHead };
}

void ServiceStub::stallBody(const std::string& method, const std::string& path)
{
    std::lock_guard lock(_mutex);
    _routes[{ method, path }] = Route { .stall = Stall::afterHead };
}

// The hold stays in place after its release and can be closed again; only another hold() for the
// same route replaces it.
std::shared_ptr<StubHold> ServiceStub::hold(const std::string& method, const std::string& path, size_t count)
{
    auto hold = std::make_shared<StubHold>(true, count);
    std::shared_ptr<StubHold> replaced;
    {
        std::lock_guard lock(_mutex);
        if (_stopping) {
            hold->abandon();
        }
        replaced = std::exchange(_holds[{ method, path }], hold);
    }
    if (replaced) {
        // Requests waiting in the old hold would otherwise be out of reach of stop(), which
        // abandons only the holds in the map.
        replaced->release();
    }
    return hold;
}

std::shared_ptr<StubStream> ServiceStub::stream(
    const std::string& method, const std::string& path, size_t allowed, std::optional<size_t> declaredLength)
{
    auto stream = std::make_shared<StubStream>(allowed, declaredLength);
    std::lock_guard lock(_mutex);
    if (_stopping) {
        stream->end();
    }
    // Kept even when the route is replaced later, so that stop() can end a stream still being
    // sent.
    _streams.push_back(stream);
    _routes[{ method, path }] = Route { .stream = stream };
    return stream;
}

QString ServiceStub::origin(const QString& host) const
{
    return QStringLiteral("%1://%2:%3").arg(_https ? QStringLiteral("https") : QStringLiteral("http"), host).arg(_port);
}

std::vector<StubRequest> ServiceStub::requests() const
{
    std::lock_guard lock(_mutex);
    return _requests;
}

std::vector<StubRequest> ServiceStub::requestsTo(const std::string& path) const
{
    std::vector<StubRequest> matching;
    for (const StubRequest& request : requests()) {
        if (request.path == path) {
            matching.push_back(request);
        }
    }
    return matching;
}

std::vector<StubRequest> ServiceStub::requestsUnder(const std::string& prefix) const
{
    std::vector<StubRequest> matching;
    for (const StubRequest& request : requests()) {
        // A comparison of plain text, not of path segments: "/api/no" also matches "/api/notes".
        if (request.path.starts_with(prefix)) {
            matching.push_back(request);
        }
    }
    return matching;
}

bool ServiceStub::waitForRequests(size_t count, int timeoutMs) const
{
    std::unique_lock lock(_mutex);
    // Counts all requests since the start: with two recorded already, a count of 3 waits for one
    // more. False means the time ran out.
    return _changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&]() { return _requests.size() >= count; });
}

void ServiceStub::handle(const void* rawRequest, void* rawResponse, const void* rawReader)
{
    const auto& req = *static_cast<const httplib::Request*>(rawRequest);
    auto& res = *static_cast<httplib::Response*>(rawResponse);
    const auto* reader = static_cast<const httplib::ContentReader*>(rawReader);

    StubRequest request;
    request.method = req.method;
    request.path = req.path;
    request.target = req.target;
    for (const auto& [name, value] : req.headers) {
        request.headers.emplace(lower(name), value);
    }
    for (const auto& [name, value] : req.params) {
        request.params.emplace(name, value);
    }

    Route route;
    bool found = false;
    bool refused = false;
    {
        std::lock_guard lock(_mutex);
        // Asked before the body is read, so the rule sees only method, path, headers and
        // parameters. A refused request also bypasses stalls and streams.
        refused = _admits && !_admits(request);
        if (auto it = _routes.find({ req.method, req.path }); it != _routes.end() && !refused) {
            route = it->second;
            found = true;
        }
    }

    if (found && route.stall == Stall::beforeHead) {
        std::unique_lock lock(_mutex);
        // Recorded without its body, which is never read on this path. The same lock carries over
        // into the wait, so a stop cannot slip in between.
        _requests.push_back(request);
        _changed.notify_all();
        _changed.wait(lock, [this]() { return _stopping; });
        res.status = 503;
        return;
    }
    if (found && route.stall == Stall::afterHead) {
        {
            std::lock_guard lock(_mutex);
            _requests.push_back(request);
        }
        _changed.notify_all();
        res.status = 200;
        // The head goes out before the provider is first asked for body bytes.
        res.set_content_provider(64, "application/json", [this](size_t, size_t, httplib::DataSink&) {
            std::unique_lock lock(_mutex);
            _changed.wait(lock, [this]() { return _stopping; });
            return false;
        });
        return;
    }

    if (found && route.stream) {
        {
            std::lock_guard lock(_mutex);
            _requests.push_back(request);
        }
        _changed.notify_all();
        res.status = 200;
        // The provider runs after handle() has returned, so it needs its own share of the stream
        // rather than the local route.
        std::shared_ptr<StubStream> stream = route.stream;
        // Compressed, the body would not reach the client as it is sent.
        const char* uncompressed = "application/octet-stream";
        // Sends what the stream allows next; false ends the body, and the connection with it.
        const auto sendNext = [stream](size_t most, httplib::DataSink& sink) {
            static const std::string filler(StubStream::kChunkBytes, 'k');
            // `most` keeps the body within a declared length: with 10 bytes left and 60 allowed,
            // 10 go out. nextChunk() never exceeds the filler's size.
            const size_t bytes = std::min(stream->nextChunk(), most);
            if (bytes == 0) {
                return false;
            }
            stream->writing();
            const bool written = sink.write(filler.data(), bytes);
            stream->wentOut(written ? bytes : 0);
            return written;
        };
        // With a declared length the body can be cut short: 100 declared, 40 allowed and then
        // end() leave the client 60 bytes short. Without one the body goes out chunked.
        if (const std::optional<size_t> length = stream->declaredLength()) {
            res.set_content_provider(*length, uncompressed,
                [sendNext](size_t, size_t left, httplib::DataSink& sink) { return sendNext(left, sink); });
        } else {
            res.set_chunked_content_provider(uncompressed,
                [sendNext](size_t, httplib::DataSink& sink) { return sendNext(StubStream::kChunkBytes, sink); });
        }
        return;
    }

    // httplib announces each part before its content, which may come in several pieces, so the
    // content belongs to the last part added. `body` stays empty for such a request.
    if (reader && req.is_multipart_form_data()) {
        (*reader)(
            [&request](const httplib::MultipartFormData& file) {
                request.parts.push_back(StubPart { file.name, file.filename, file.content_type, {} });
                return true;
            },
            [&request](const char* data, size_t length) {
                request.parts.back().content.append(data, length);
                return true;
            });
    } else if (reader) {
        (*reader)([&request](const char* data, size_t length) {
            request.body.append(data, length);
            return true;
        });
    } else {
        request.body = req.body;
    }

    std::shared_ptr<StubHold> hold;
    {
        std::lock_guard lock(_mutex);
        // Recorded only now that the body is complete, so whoever waitForRequests() wakes can read
        // it. Refused and held requests are recorded too.
        _requests.push_back(request);
        // takes() counts down, so it comes last: a refused request does not use up one of the
        // hold's places.
        if (auto it = _holds.find({ req.method, req.path }); it != _holds.end() && !refused && it->second->takes()) {
            hold = it->second;
        }
    }
    _changed.notify_all();
    if (refused) {
        const StubResponse response
            = StubResponse::json(Json { { "code", 403 }, { "message", "not this session's token" } }, 403);
        res.status = response.status;
        res.set_content(response.body, response.contentType.c_str());
        return;
    }

    if (hold) {
        // Waits without `_mutex`; holding it would block other requests and stop() itself.
        if (!hold->pass()) {
            res.status = 503;
            return;
        }
        // The handler of the moment of release answers.
        std::lock_guard lock(_mutex);
        // A route that has meanwhile become a stall or a stream has no handler, and the request
        // gets the 404 below.
        auto it = _routes.find({ req.method, req.path });
        found = it != _routes.end() && it->second.handler;
        if (found) {
            route = it->second;
        }
    }

    // Called without `_mutex`, so a handler may use the stub. Handlers can run on several server
    // threads at once and must guard what they share.
    const StubResponse response = found
        ? route.handler(request)
        : StubResponse::json(Json { { "code", 404 }, { "message", "no such route" } }, 404);
    res.status = response.status;
    for (const auto& [name, value] : response.headers) {
        res.set_header(name.c_str(), value);
    }
    res.set_content(response.body, response.contentType.c_str());
}

// Listens but never accepts: the system completes connections from the backlog, so a client
// connects and then gets no answer.
SilentServer::SilentServer()
{
    _socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free one, which getsockname() reads back below.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (_socket < 0 || ::bind(_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(_socket, 16) != 0 || ::getsockname(_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("silent server: cannot listen");
    }
    _port = ntohs(address.sin_port);
}

SilentServer::~SilentServer()
{
    if (_socket >= 0) {
        ::close(_socket);
    }
}

} // namespace kestrine::test
