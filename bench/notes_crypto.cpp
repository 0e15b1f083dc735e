// What locking a note costs: the PBKDF2 derivation of a key (100000 rounds, on its own and as the
// first encryption under a new salt, worker thread included), and the encryption and decryption of a
// 1 MB note once the key is cached, which the editor pays on every save of a locked note.
//
// The floor is OpenSSL's own AES-256-GCM (the layer's cipher and mode) over the same 1 MB of UTF-8
// with the same key and a 12-byte nonce, called straight through EVP: no layer can encrypt the note
// for less. Above it the layer encodes the text to UTF-8 and writes the envelope in base64, about a
// third more bytes as UTF-16 text. Both are timed in turns, in this thread's processor time, and the
// goal is the median of the layer's to the median of the floor's: below 6.5, where the layer took
// 4.7 to 5.3 times the cipher (about 1.3 ms against 0.25 ms) on the machine that set it.
#include "bench_cpu_time.h"
#include "bench_stats.h"
#include "features/notes/data/note_crypto.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>

using namespace kestrine;
using kestrine::bench::median;
using kestrine::bench::threadCpuMs;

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

// The floor: AES-256-GCM over `plain` straight through OpenSSL, into a buffer with room for the
// nonce and the tag, as the layer seals its body.
QByteArray rawSeal(const QByteArray& key, const QByteArray& nonce, const QByteArray& plain)
{
    constexpr int head = NoteCrypto::kNonceBytes + NoteCrypto::kTagBytes;
    QByteArray body(head + plain.size(), Qt::Uninitialized);
    auto* bytes = reinterpret_cast<unsigned char*>(body.data());
    std::copy(nonce.begin(), nonce.end(), body.begin());
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    int written = 0;
    int tail = 0;
    const bool ok = EVP_EncryptInit_ex(context, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_IVLEN, NoteCrypto::kNonceBytes, nullptr) == 1
        && EVP_EncryptInit_ex(context, nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.constData()), bytes)
            == 1
        && EVP_EncryptUpdate(context, bytes + head, &written, reinterpret_cast<const unsigned char*>(plain.constData()),
               int(plain.size()))
            == 1
        && EVP_EncryptFinal_ex(context, bytes + head + written, &tail) == 1
        && EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, NoteCrypto::kTagBytes, bytes + NoteCrypto::kNonceBytes)
            == 1;
    EVP_CIPHER_CTX_free(context);
    if (!ok) {
        std::fprintf(stderr, "OpenSSL refused the encryption\n");
        std::abort();
    }
    return body;
}

struct CryptoTurns {
    double layerMs = 0;
    double rawMs = 0;
};

// The layer's encryption of the note and the floor's of its bytes, in turns so that a change in the
// machine's load meets both; medians of this thread's processor time.
CryptoTurns encryptInTurns(int rounds)
{
    const QString& note = megabyteNote();
    const QByteArray plain = note.toUtf8();
    const QByteArray key = NoteCrypto::deriveKeyNow(kBenchPassword.toUtf8(), kBenchSalt);
    const QByteArray nonce(NoteCrypto::kNonceBytes, '\x5a');
    run(benchCrypto().encrypt(QStringLiteral("warm the key cache"), kBenchPassword, kBenchSalt));
    std::vector<double> layer;
    std::vector<double> raw;
    qsizetype sink = 0;
    for (int i = 0; i < rounds; ++i) {
        double start = threadCpuMs();
        sink += run(benchCrypto().encrypt(note, kBenchPassword, kBenchSalt)).size();
        layer.push_back(threadCpuMs() - start);
        start = threadCpuMs();
        sink += rawSeal(key, nonce, plain).size();
        raw.push_back(threadCpuMs() - start);
    }
    if (sink == 0) {
        std::abort();
    }
    return { median(layer), median(raw) };
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::printf("%s build\n", KESTRINE_BENCH_BUILD_TYPE);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (!g_encryptMs.empty()) {
        std::printf("\nencryption of a %.2f MB note with the key cached (median of %zu, wall): %.2f ms\n",
            megabyteNote().toUtf8().size() / 1e6, g_encryptMs.size(), median(g_encryptMs));
    }
    constexpr int kRounds = 31;
    const CryptoTurns turns = encryptInTurns(kRounds);
    std::printf("encrypt 1 MB note, cached key / OpenSSL AES-256-GCM = %.2f (goal: below 6.5); %.2f ms against %.2f ms "
                "(medians of %d turns, processor time)\n",
        turns.layerMs / turns.rawMs, turns.layerMs, turns.rawMs, kRounds);
    return 0;
}
