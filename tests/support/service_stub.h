#pragma once

#include "core/json/json.h"
#include "support/test_tls.h"

#include <QString>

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
    void onJson(const std::string& method, const std::string& path, const Json& body, int status = 200);
    // Holds requests to this route without reading their body or answering, until the stub stops.
    void stall(const std::string& method, const std::string& path);
    // Answers requests to this route with a JSON head (status 200, a length of some bytes) and then
    // sends none of the body until the stub stops.
    void stallBody(const std::string& method, const std::string& path);

    int port() const { return _port; }
    // "http://127.0.0.1:<port>" (or https), with another host name when given.
    QString origin(const QString& host = QStringLiteral("127.0.0.1")) const;

    std::vector<StubRequest> requests() const;
    std::vector<StubRequest> requestsTo(const std::string& path) const;
    // Blocks the caller's thread (not the event loop) until `count` requests arrived or `timeoutMs` passed.
    bool waitForRequests(size_t count, int timeoutMs = 20000) const;

    // Releases stalled requests and stops the server; the destructor does this too.
    void stop();

private:
    enum class Stall { none, beforeHead, afterHead };
    struct Route {
        StubHandler handler;
        Stall stall = Stall::none;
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
    std::vector<StubRequest> _requests;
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
