#pragma once

#include "core/json/json.h"
#include "support/test_tls.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace kestrine::test {

// One part of a multipart request as the stub received it.
struct StubPart {
    std::string name;
    std::string fileName;
    std::string contentType;
    std::string content;
};

// A request as the stub received it. Header names are kept in lower case.
struct StubRequest {
    std::string method;
    std::string path;
    // The path with its raw query.
    std::string target;
    std::multimap<std::string, std::string> headers;
    std::multimap<std::string, std::string> params;
    std::string body;
    std::vector<StubPart> parts;

    std::optional<std::string> header(const std::string& name) const;
    std::optional<std::string> param(const std::string& name) const;
    Json json() const;
};

struct StubResponse {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;

    static StubResponse json(const Json& body, int status = 200);
    static StubResponse text(std::string body, std::string contentType = "text/plain", int status = 200);
};

using StubHandler = std::function<StubResponse(const StubRequest&)>;

// Keeps requests waiting on the stub's threads until the test lets them through, so a test can look
// at what a screen shows while an answer is on its way: no machine, however fast or busy, answers
// before the test has looked.
class StubHold final {
public:
    static constexpr size_t kEveryRequest = size_t(-1);

    // Holds `count` requests at most.
    explicit StubHold(bool held = true, size_t count = kEveryRequest);
    // Lets every waiting request go, and waits until they have left.
    ~StubHold();
    StubHold(const StubHold&) = delete;
    StubHold& operator=(const StubHold&) = delete;

    // Lets the waiting requests and every later one through.
    void release();
    // Holds the requests that come from now on.
    void close();
    // Requests waiting here now.
    size_t waiting() const;

    // On a request's thread: waits while held. False when the hold was abandoned instead (the stub
    // stops, or the hold goes away).
    bool pass();
    // On a request's thread: whether this hold takes the request (it takes `count` of them).
    bool takes();
    // Lets every request go for good, without an answer of the route's.
    void abandon();

private:
    mutable std::mutex _mutex;
    std::condition_variable _changed;
    bool _held;
    bool _abandoned = false;
    size_t _waiting = 0;
    size_t _left;
};

// A body that a route sends for as long as the test allows: as many bytes as it was allowed so far,
// in HTTP chunks (so no Content-Length) unless a length was declared, then it waits for more. A
// client that takes no more than it should ends the transfer itself while the stream waits, so a test
// sees it end without any time window, and a client that does not can never be sent more than the
// test allowed (it waits instead, and the test fails rather than fill the disk).
class StubStream final {
public:
    static constexpr size_t kChunkBytes = 64 * 1024;

    explicit StubStream(size_t allowed, std::optional<size_t> declaredLength = std::nullopt);
    StubStream(const StubStream&) = delete;
    StubStream& operator=(const StubStream&) = delete;

    // Lets `bytes` more go out.
    void allow(size_t bytes);
    // Bytes handed to the connection so far.
    size_t sent() const;
    // Stops sending for good, leaving the connection to close; the stub does this when it stops.
    void end();
    // Ends the stream once what it is allowed has gone out: a body cut short where the test says.
    void endOnceSent();
    // Blocks the caller until the server has been stuck in one write for `stuck` (the client takes
    // no more for now) and returns true; false once everything allowed went out, or the stream
    // ended, first. However long the client lets it wait, a server that was never stuck has sent all
    // it was allowed: only then is the answer false.
    bool waitUntilHeldBack(std::chrono::milliseconds stuck);

    const std::optional<size_t>& declaredLength() const { return _declaredLength; }
    // On a request's thread: waits until more may go, and returns how many (0 once ended).
    size_t nextChunk();
    // On a request's thread: a write is starting, then `bytes` of it went out.
    void writing();
    void wentOut(size_t bytes);

private:
    mutable std::mutex _mutex;
    std::condition_variable _changed;
    size_t _allowed;
    size_t _sent = 0;
    bool _ended = false;
    bool _endOnceSent = false;
    std::optional<std::chrono::steady_clock::time_point> _writingSince;
    std::optional<size_t> _declaredLength;
};

// A loopback stand-in for a web service: a cpp-httplib server on 127.0.0.1 at a free port, on its
// own thread, answering the routes a test registers and recording every request it gets. Unknown
// routes answer 404. Handlers run on the server's threads.
class ServiceStub final {
public:
    // Plain HTTP.
    ServiceStub();
    // HTTPS with the given server certificate.
    explicit ServiceStub(const TlsCredentials& tls);
    ~ServiceStub();
    ServiceStub(const ServiceStub&) = delete;
    ServiceStub& operator=(const ServiceStub&) = delete;

    // `path` is matched exactly, without the query.
    void on(const std::string& method, const std::string& path, StubHandler handler);
    // From now on a request that `rule` refuses is recorded and answered 403 with the service's
    // envelope ("code" 403), whatever its route: no handler runs, nothing is held or streamed.
    void admitOnly(std::function<bool(const StubRequest&)> rule);
    void onJson(const std::string& method, const std::string& path, const Json& body, int status = 200);
    // Holds requests to this route without reading their body or answering, until the stub stops.
    void stall(const std::string& method, const std::string& path);
    // Answers requests to this route with a JSON head (status 200, a length of some bytes) and then
    // sends none of the body until the stub stops.
    void stallBody(const std::string& method, const std::string& path);
    // Holds the requests to this route after recording them (they count in requests()) until the
    // hold is released; then the route's handler of that moment answers them. With a count, only the
    // next `count` requests wait and later ones pass (a first answer that comes late, a second that
    // does not). A request still held when the stub stops is answered 503 without its handler, so no
    // test waits for ever. A later hold on the same route replaces this one and lets its requests go.
    std::shared_ptr<StubHold> hold(
        const std::string& method, const std::string& path, size_t count = StubHold::kEveryRequest);
    // Answers requests to this route with status 200 and a body that goes on as long as the returned
    // stream allows (`allowed` bytes to begin with). With `declaredLength` the head says that length
    // instead of sending chunks. The body is of a type the stub never compresses, so each byte it
    // sends is a byte the client reads.
    std::shared_ptr<StubStream> stream(const std::string& method, const std::string& path, size_t allowed,
        std::optional<size_t> declaredLength = std::nullopt);

    int port() const { return _port; }
    // "http://127.0.0.1:<port>" (or https), with another host name when given.
    QString origin(const QString& host = QStringLiteral("127.0.0.1")) const;

    std::vector<StubRequest> requests() const;
    std::vector<StubRequest> requestsTo(const std::string& path) const;
    // The requests whose path starts with `prefix` ("/api/": what reached the service's API, where a
    // root view also asks the stub's origin for other things, such as the update check).
    std::vector<StubRequest> requestsUnder(const std::string& prefix) const;
    // Blocks the caller's thread (not the event loop) until `count` requests arrived or `timeoutMs` passed.
    bool waitForRequests(size_t count, int timeoutMs = 20000) const;

    // Releases stalled requests and stops the server; the destructor does this too.
    void stop();

private:
    enum class Stall { none, beforeHead, afterHead };
    struct Route {
        StubHandler handler;
        Stall stall = Stall::none;
        std::shared_ptr<StubStream> stream;
    };
    void start();
    void handle(const void* request, void* response, const void* reader);

    std::unique_ptr<httplib::Server> _server;
    std::thread _thread;
    int _port = 0;
    bool _https = false;
    mutable std::mutex _mutex;
    mutable std::condition_variable _changed;
    std::map<std::pair<std::string, std::string>, Route> _routes;
    std::map<std::pair<std::string, std::string>, std::shared_ptr<StubHold>> _holds;
    std::vector<std::shared_ptr<StubStream>> _streams;
    std::vector<StubRequest> _requests;
    std::function<bool(const StubRequest&)> _admits;
    bool _stopping = false;
};

// A TCP port that accepts connections in the kernel but never reads or answers: TLS handshakes
// never finish and requests never get an answer there.
class SilentServer final {
public:
    SilentServer();
    ~SilentServer();
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    int port() const { return _port; }

private:
    int _socket = -1;
    int _port = 0;
};

} // namespace kestrine::test
