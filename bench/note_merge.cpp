// How long the line merge takes that an open note runs when its file was written from outside while
// the learner's typing waited (the pull, a capture, a title edit): a 2 000-line note (110 KB) with a
// changed line every 40 lines on each side and a card appended, and the hard case of the same note
// whose other side holds its lines in reverse order (every line common, none in place, so the
// difference search runs into its cost bound). The merge runs on the UI thread, so it should stay
// within a quarter of a 60 Hz frame for the note and one frame for the hard case.
//
// The floor is what any line merge must do at least: cut the three texts into lines and hold each
// side's lines against the base's, line by line where they stand (all a merge would need if no line
// ever moved). The merge adds the naming of equal lines, the difference search and the merged text.
// Each case is timed in turns with the floor on the same texts, in this thread's processor time, and
// the goals are ratios of the medians, a little above what the machine that set them saw: the note
// below 5 times its floor (3.4 to 3.7 there, about 0.37 ms against 0.10 ms), the hard case below
// 45 (30 to 37 there, about 2.9 ms against 0.09 ms; its larger tables suffer more when other work
// crowds the caches). Run the Release build:
// build-release/bench/bench_note_merge
#include "bench_cpu_time.h"
#include "bench_stats.h"
#include "core/text/line_merge.h"

#include <QStringList>
#include <QStringView>

#include <cstdio>
#include <vector>

using namespace kestrine;
using kestrine::bench::median;
using kestrine::bench::threadCpuMs;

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

std::vector<QStringView> noteMergeBenchCut(const QString& text)
{
    std::vector<QStringView> lines;
    for (const QStringView line : QStringView(text).tokenize(QLatin1Char('\n'))) {
        lines.push_back(line);
    }
    return lines;
}

// The floor: the three texts cut into lines, each side's held against the base's where they stand.
qsizetype noteMergeBenchFloor(const NoteMergeBenchInput& input)
{
    const std::vector<QStringView> base = noteMergeBenchCut(input.base);
    const std::vector<QStringView> local = noteMergeBenchCut(input.local);
    const std::vector<QStringView> remote = noteMergeBenchCut(input.remote);
    qsizetype same = 0;
    for (size_t i = 0; i < base.size(); ++i) {
        same += i < local.size() && local[i] == base[i] ? 1 : 0;
        same += i < remote.size() && remote[i] == base[i] ? 1 : 0;
    }
    return same + qsizetype(local.size() + remote.size());
}

struct NoteMergeBenchTurns {
    double mergeMs = 0;
    double floorMs = 0;
};

// The merge and its floor on the same texts, in turns; medians of this thread's processor time.
NoteMergeBenchTurns noteMergeBenchInTurns(const NoteMergeBenchInput& input, int runs)
{
    std::vector<double> merges;
    std::vector<double> floors;
    qsizetype sink = 0;
    for (int i = 0; i < runs; ++i) {
        double start = threadCpuMs();
        sink += text::mergeLines(input.base, input.local, input.remote).size();
        merges.push_back(threadCpuMs() - start);
        start = threadCpuMs();
        sink += noteMergeBenchFloor(input);
        floors.push_back(threadCpuMs() - start);
    }
    if (sink < 0) {
        std::printf("%lld\n", static_cast<long long>(sink));
    }
    return { median(merges), median(floors) };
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
    const NoteMergeBenchTurns hardTurns = noteMergeBenchInTurns(hard, 41);
    std::printf(
        "merge, other side reversed / lines cut and compared = %.1f (goal: below 45); %.2f ms against %.3f ms\n",
        hardTurns.mergeMs / hardTurns.floorMs, hardTurns.mergeMs, hardTurns.floorMs);
    const NoteMergeBenchTurns typicalTurns = noteMergeBenchInTurns(typical, 201);
    std::printf("merge of a 2000-line note / lines cut and compared = %.1f (goal: below 5); %.2f ms against %.3f ms\n",
        typicalTurns.mergeMs / typicalTurns.floorMs, typicalTurns.mergeMs, typicalTurns.floorMs);
    return 0;
}
