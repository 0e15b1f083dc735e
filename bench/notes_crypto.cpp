// What locking a note costs: the PBKDF2 derivation of a key (100000 rounds, on its own and as the
// first encryption under a new salt, worker thread included), and the encryption and decryption of a
// 1 MB note once the key is cached, which the editor pays on every save of a locked note.
// The goal: encrypting a 1 MB note with a cached key takes below 5 ms.
#include "features/notes/data/note_crypto.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>

using namespace kestrine;

namespace {

const QString kBenchPassword = QStringLiteral("benchmark password 密码");
const QByteArray kBenchSalt = QByteArray("fixed-bench-salt");

// A markdown note of about 1 MB in UTF-8, mixing English and Chinese lines as study notes do.
const QString& megabyteNote()
{
    static const QString note = [] {
        const QString paragraph = QStringLiteral(
            "## Reading notes\n\nThe quick brown fox jumps over the lazy dog; 这是一段学习笔记，记录生词与例句。\n"
            "- **vocabulary**: serendipity（意外发现）\n> A quoted sentence with `code` and a "
            "[link](https://example.com).\n\n");
        const qsizetype paragraphBytes = paragraph.toUtf8().size();
        QString text;
        for (qsizetype bytes = 0; bytes < 1'000'000; bytes += paragraphBytes) {
            text += paragraph;
        }
        return text;
    }();
    return note;
}

template <class T> T run(QCoro::Task<T>&& task)
{
    return QCoro::waitFor(std::move(task));
}

std::vector<double> g_encryptMs;

// One object for the run, as the notes screens share one through their provider.
const NoteCrypto& benchCrypto()
{
    static const NoteCrypto crypto;
    return crypto;
}

void BM_DeriveKey(benchmark::State& state)
{
    const QByteArray password = kBenchPassword.toUtf8();
    for (auto _ : state) {
        benchmark::DoNotOptimize(NoteCrypto::deriveKeyNow(password, kBenchSalt));
    }
}
BENCHMARK(BM_DeriveKey)->Unit(benchmark::kMillisecond);

// A new salt every time: the derivation runs on the worker, awaited through the event loop.
void BM_FirstEncryptionUnderNewSalt(benchmark::State& state)
{
    int n = 0;
    for (auto _ : state) {
        const QByteArray salt = QByteArray::number(n++).rightJustified(16, '0');
        benchmark::DoNotOptimize(run(benchCrypto().encrypt(QStringLiteral("short note"), kBenchPassword, salt)));
    }
}
BENCHMARK(BM_FirstEncryptionUnderNewSalt)->Unit(benchmark::kMillisecond);

void BM_EncryptMegabyteCachedKey(benchmark::State& state)
{
    const QString& note = megabyteNote();
    run(benchCrypto().encrypt(QStringLiteral("warm the key cache"), kBenchPassword, kBenchSalt));
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(run(benchCrypto().encrypt(note, kBenchPassword, kBenchSalt)));
        g_encryptMs.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * note.toUtf8().size());
}
BENCHMARK(BM_EncryptMegabyteCachedKey)->Unit(benchmark::kMillisecond);

void BM_DecryptMegabyteCachedKey(benchmark::State& state)
{
    const QString envelope = run(benchCrypto().encrypt(megabyteNote(), kBenchPassword, kBenchSalt));
    for (auto _ : state) {
        benchmark::DoNotOptimize(run(benchCrypto().decrypt(envelope, kBenchPassword)));
    }
}
BENCHMARK(BM_DecryptMegabyteCachedKey)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::printf("%s build\n", KESTRINE_BENCH_BUILD_TYPE);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (!g_encryptMs.empty()) {
        std::sort(g_encryptMs.begin(), g_encryptMs.end());
        const double median = g_encryptMs[g_encryptMs.size() / 2];
        std::printf("\nencryption of a %.2f MB note with the key cached (median of %zu): %.2f ms\n",
            megabyteNote().toUtf8().size() / 1e6, g_encryptMs.size(), median);
        std::printf("encrypt 1 MB note, cached key = %.2f ms (goal: below 5 ms)\n", median);
    }
    return 0;
}
