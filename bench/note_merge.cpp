// How long the line merge takes that an open note runs when its file was written from outside while
// the learner's typing waited (the pull, a capture, a title edit): a 2 000-line note (110 KB) with a
// changed line every 40 lines on each side and a card appended, and the hard case of the same note
// whose other side holds its lines in reverse order (every line common, none in place, so the
// difference search runs into its cost bound). The merge runs on the UI thread: the goals are a
// quarter of a 60 Hz frame for the note, one frame for the hard case. Run the Release build:
// build-release/bench/bench_note_merge
#include "bench_stats.h"
#include "core/text/line_merge.h"

#include <QElapsedTimer>
#include <QStringList>

#include <cstdio>

using namespace kestrine;
using kestrine::bench::median;

namespace {

struct NoteMergeBenchInput {
    QString base;
    QString local;
    QString remote;
};

QStringList noteMergeBenchLines()
{
    QStringList lines;
    for (int i = 0; i < 2000; ++i) {
        lines.append(i % 5 == 4
                ? QString()
                : QStringLiteral("Line %1 of the note, with some English words to read aloud today.").arg(i));
    }
    return lines;
}

double noteMergeBenchMedian(const NoteMergeBenchInput& input, int runs)
{
    std::vector<double> times;
    qsizetype sink = 0;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        sink += text::mergeLines(input.base, input.local, input.remote).size();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    if (sink < 0) {
        std::printf("%lld\n", static_cast<long long>(sink));
    }
    return median(times);
}

} // namespace

int main()
{
    const QStringList base = noteMergeBenchLines();
    QStringList local = base;
    QStringList remote = base;
    for (int i = 0; i < base.size(); ++i) {
        if (i % 40 == 7) {
            local[i] = QStringLiteral("A line the learner rewrote at %1.").arg(i);
        }
        if (i % 40 == 27) {
            remote[i] = QStringLiteral("A line changed elsewhere at %1.").arg(i);
        }
    }
    remote.append({ QString(), QStringLiteral(":::card translation"), QString(), QStringLiteral("译文"), QString(),
        QStringLiteral(":::") });
    const NoteMergeBenchInput typical { base.join(QLatin1Char('\n')), local.join(QLatin1Char('\n')),
        remote.join(QLatin1Char('\n')) };
    QStringList reversed;
    for (qsizetype i = base.size() - 1; i >= 0; --i) {
        reversed.append(base[i]);
    }
    const NoteMergeBenchInput hard { typical.base, typical.local, reversed.join(QLatin1Char('\n')) };

    std::printf("build type: %s\n", KESTRINE_BENCH_BUILD_TYPE);
    std::printf("note: %lld lines, %lld characters\n", static_cast<long long>(base.size()),
        static_cast<long long>(typical.base.size()));
    const double hardMs = noteMergeBenchMedian(hard, 21);
    std::printf("merge, other side reversed (median) = %.2f ms (goal: below 16 ms)\n", hardMs);
    const double typicalMs = noteMergeBenchMedian(typical, 201);
    std::printf("merge of a 2000-line note (median) = %.2f ms (goal: below 4 ms)\n", typicalMs);
    return 0;
}
