// How reading a service answer grows with its size, by shape: each shape at a size and at four times
// it, read by json::parse (the reader of every answer) in turns, in this thread's processor time,
// median of 7 rounds. Linear work gives about 4 at four times the size, work growing with the square
// 16: an object of many keys once took 475 ms at 25 000 keys and 17 s at 100 000 (35.7). The goal is
// the largest growth of the shapes, below 6. A list of notes as the service sends them is timed beside
// nlohmann's own reader into its plain json (keys in a sorted map), for the reader: the same text
// read without keeping the order of keys. Each side is read once unmeasured first, so that the
// heap has grown to it.
#include "bench_cpu_time.h"
#include "bench_stats.h"
#include "core/json/json.h"

#include <QByteArray>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace kestrine;
using kestrine::bench::median;
using kestrine::bench::threadCpuMs;

namespace {

struct ServiceAnswerShape {
    const char* name;
    QByteArray (*text)(int count);
    int count;
};

QByteArray serviceAnswerKeys(int count)
{
    QByteArray text = "{";
    for (int i = 0; i < count; ++i) {
        text += (i > 0 ? ",\"word" : "\"word") + QByteArray::number(i) + "\":" + QByteArray::number(i);
    }
    return text + "}";
}

// Notes as a list answer holds them: ten keys each, a title and a summary.
QByteArray serviceAnswerNotes(int count)
{
    QByteArray text = R"({"code":200,"message":"ok","data":{"records":[)";
    for (int i = 0; i < count; ++i) {
        text += (i > 0 ? "," : "") + QByteArray(R"({"id":)") + QByteArray::number(i) + R"(,"title":"Reading notes )"
            + QByteArray::number(i)
            + R"(","summary":"The quick brown fox jumps over the lazy dog, 学习笔记。","folderId":7,"version":3,)"
            + R"("createdAt":"2026-05-01T16:30:05.123Z","updatedAt":"2026-05-02T08:00:00.000Z","tags":["a","b"],)"
            + R"("deleted":false,"wordCount":1234.0})";
    }
    return text + R"(],"total":)" + QByteArray::number(count) + "}}";
}

QByteArray serviceAnswerNested(int count)
{
    const QByteArray one = QByteArray(json::kMaxNesting - 1, '[') + QByteArray(json::kMaxNesting - 1, ']');
    QByteArray text = "[";
    for (int i = 0; i < count; ++i) {
        text += (i > 0 ? "," : "") + one;
    }
    return text + "]";
}

QByteArray serviceAnswerItems(int count)
{
    QByteArray text = "[";
    for (int i = 0; i < count; ++i) {
        text += (i > 0 ? "," : "") + QByteArray::number(i * 7);
    }
    return text + "]";
}

template <class Read> double serviceAnswerTime(const QByteArray& text, Read read)
{
    const double start = threadCpuMs();
    read(text);
    return threadCpuMs() - start;
}

} // namespace

int main()
{
    const ServiceAnswerShape shapes[] = {
        { "keys of one object", serviceAnswerKeys, 25000 },
        { "notes of a list answer", serviceAnswerNotes, 5000 },
        { "nestings to the bound", serviceAnswerNested, 200 },
        { "items of a long array", serviceAnswerItems, 250000 },
    };
    constexpr int kRounds = 7;
    const auto parse = [](const QByteArray& text) { (void)json::parse(text); };
    std::printf("build type: %s\n", KESTRINE_BENCH_BUILD_TYPE);
    double worst = 0;
    for (const ServiceAnswerShape& shape : shapes) {
        const QByteArray small = shape.text(shape.count);
        const QByteArray large = shape.text(4 * shape.count);
        std::vector<double> smallMs;
        std::vector<double> largeMs;
        // Once unmeasured: the heap grows to the larger answer's size.
        parse(large);
        for (int round = 0; round < kRounds; ++round) {
            smallMs.push_back(serviceAnswerTime(small, parse));
            largeMs.push_back(serviceAnswerTime(large, parse));
        }
        const double growth = median(largeMs) / median(smallMs);
        worst = std::max(worst, growth);
        std::printf("%s: %.2f ms for %lld bytes, %.2f ms for %lld bytes: growth %.2f\n", shape.name, median(smallMs),
            static_cast<long long>(small.size()), median(largeMs), static_cast<long long>(large.size()), growth);
    }
    const QByteArray notes = serviceAnswerNotes(20000);
    std::vector<double> ours;
    std::vector<double> plain;
    parse(notes);
    for (int round = 0; round < kRounds; ++round) {
        ours.push_back(serviceAnswerTime(notes, parse));
        plain.push_back(serviceAnswerTime(
            notes, [](const QByteArray& text) { (void)nlohmann::json::parse(text.begin(), text.end()); }));
    }
    std::printf("a list of 20 000 notes (%lld bytes): %.2f ms, nlohmann's plain json %.2f ms (%.2f)\n",
        static_cast<long long>(notes.size()), median(ours), median(plain), median(ours) / median(plain));
    std::printf("service answer, growth at four times the size = %.2f (goal: below 6)\n", worst);
    return 0;
}
