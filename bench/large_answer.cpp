// A service answer at its bound, 32 MiB of "{}" in a list (eleven million values), asked through the
// real client from a cpp-httplib server on loopback: what the interface's thread spends on it, in
// its processor time. The body comes in pieces on this thread and is read on the pool; its value is
// then handed over (the envelope's "data" read where it stands) and the answer let go, its value freed
// on the pool. Beside it, what copying the value and freeing the copy costs this thread, as
// unwrapping an answer once did (2.7 s of copying and 2.0 s of freeing at this size), and the
// process's peak memory. No floor: the goal is absolute, handing over and letting go within a
// frame (16 ms) of the interface's thread whatever the answer's size (about a millisecond here, what
// handing two pointers to the pool costs on a busy machine).
#include "bench_cpu_time.h"
#include "core/network/api_util.h"
#include "core/network/http_client.h"
#include "core/network/network_providers.h"

#include <QCoreApplication>

#include <httplib.h>
#include <qcoro/qcorotask.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

using namespace kestrine;
using kestrine::bench::processCpuMs;
using kestrine::bench::threadCpuMs;

namespace {

struct LargeAnswerFigures {
    size_t values = 0;
    double receivingMs = 0;
    double handingOverMs = 0;
    double copyingMs = 0;
};

long largeAnswerPeakKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

// The body of a list answer of "{}" just within the service's bound.
std::string largeAnswerBody()
{
    const std::string head = R"({"code":200,"message":"ok","data":[{})";
    const std::string tail = "]}";
    std::string body = head;
    body.reserve(size_t(kMaxServiceAnswerBytes));
    while (body.size() + 3 + tail.size() <= size_t(kMaxServiceAnswerBytes)) {
        body += ",{}";
    }
    return body + tail;
}

QCoro::Task<LargeAnswerFigures> largeAnswerFetch(std::shared_ptr<HttpClient> client, bool copy)
{
    LargeAnswerFigures figures;
    const double asked = threadCpuMs();
    auto response = std::make_unique<HttpResponse>(co_await client->get(QStringLiteral("/large")));
    figures.receivingMs = threadCpuMs() - asked;
    if (copy) {
        const double copying = threadCpuMs();
        {
            const Json copied = extractApiData(response->data);
            figures.values = copied.size();
        }
        figures.copyingMs = threadCpuMs() - copying;
    }
    const double handing = threadCpuMs();
    figures.values = extractApiData(response->data).size();
    response.reset();
    figures.handingOverMs = threadCpuMs() - handing;
    co_return figures;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const std::string body = largeAnswerBody();
    httplib::Server server;
    server.Get("/api/large", [&body](const httplib::Request&, httplib::Response& response) {
        // With its charset named the answer is not one cpp-httplib compresses.
        response.set_content(body, "application/json; charset=utf-8");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&server] { server.listen_after_bind(); });

    auto client = createPlainHttpClient(
        QStringLiteral("http://127.0.0.1:%1/api").arg(port), TransferLimits {}, kMaxServiceAnswerBytes);
    std::printf("build type: %s\n", KESTRINE_BENCH_BUILD_TYPE);
    const long idleKb = largeAnswerPeakKb();
    const double processStart = processCpuMs();
    const LargeAnswerFigures handed = QCoro::waitFor(largeAnswerFetch(client, false));
    const double processMs = processCpuMs() - processStart;
    const long handedKb = largeAnswerPeakKb();
    const LargeAnswerFigures copied = QCoro::waitFor(largeAnswerFetch(client, true));
    server.stop();
    serving.join();

    std::printf("%lld bytes, %zu values: the interface's thread %.1f ms receiving, the process %.0f ms in all; "
                "peak %ld MB\n",
        static_cast<long long>(body.size()), handed.values, handed.receivingMs, processMs, (handedKb - idleKb) / 1024);
    std::printf("a copy of the value and its freeing on the interface's thread, as unwrapping once made: %.0f ms\n",
        copied.copyingMs);
    std::printf("large answer: handing over and letting go on the interface's thread = %.3f ms (goal: below 16)\n",
        handed.handingOverMs);
    return 0;
}
