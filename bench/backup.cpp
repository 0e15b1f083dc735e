// Backup and restore of a storage root of 2,000 notes (about 2 KB each, in 40 folders) and 50 MB of
// attachments, against the command-line tools on the same tree in the same run: the archive is
// written by our writer and by `zip -r -q`, extracted (and checked) by our reader and by
// `unzip -q`. The tools are the floor: Info-ZIP's zip and unzip do the same job on the same files,
// into the same format, in one thread as ours does, and a slower machine or disk slows both. Each
// round runs ours and then the tool, the best of 3 rounds of each is kept (the tool's time includes
// starting its process, a few milliseconds). The goal: each within 1.5 times the tool's time.
#include "core/persistence/app_database.h"
#include "core/storage/backup_archive.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>

using namespace kestrine;

namespace {

void benchBackupWrite(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
}

// Notes of text that compresses like prose, attachments of pictures that hardly compress.
void benchBackupSeed(const QString& root)
{
    const QByteArray line = "The quick brown fox jumps over the lazy dog; 这是一段学习笔记，记录生词与例句。\n";
    QRandomGenerator random(42);
    for (int i = 0; i < 2000; ++i) {
        QByteArray text = "# Note " + QByteArray::number(i) + "\n\n";
        while (text.size() < 2000) {
            text += line;
        }
        benchBackupWrite(QStringLiteral("%1/notes/f%2/note-%3.md").arg(root).arg(i % 40).arg(i), text);
    }
    for (int i = 0; i < 50; ++i) {
        QByteArray bytes(1024 * 1024, Qt::Uninitialized);
        random.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        benchBackupWrite(QStringLiteral("%1/notes/f%2/note-%3/picture.jpg").arg(root).arg(i % 40).arg(i), bytes);
    }
}

double benchBackupRun(const QString& program, const QStringList& arguments, const QString& folder)
{
    QElapsedTimer timer;
    timer.start();
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
    process.waitForFinished(-1);
    return double(timer.nsecsElapsed()) / 1e6;
}

template <class F> double benchBackupTime(F work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("kestrine"));
    benchBackupSeed(root);
    {
        auto db = std::make_shared<AppDatabase>(root + QStringLiteral("/db/vellumix.sqlite"));
        QCoro::waitFor(db->selectRaw(QStringLiteral("PRAGMA journal_mode = DELETE")));
        QCoro::waitFor(db->close());
    }
    const QString snapshot = dir.filePath(QStringLiteral("snapshot.sqlite"));
    QFile::copy(root + QStringLiteral("/db/vellumix.sqlite"), snapshot);

    double ours = 1e18, tool = 1e18, oursRestore = 1e18, toolRestore = 1e18;
    for (int round = 0; round < 3; ++round) {
        const QString archive = dir.filePath(QStringLiteral("ours.zip"));
        const QString toolArchive = dir.filePath(QStringLiteral("tool.zip"));
        QFile::remove(archive);
        QFile::remove(toolArchive);
        ours = std::min(ours, benchBackupTime([&] { backuparchive::writeArchive(root, archive, snapshot); }));
        tool = std::min(tool,
            benchBackupRun(QStringLiteral("zip"),
                { QStringLiteral("-r"), QStringLiteral("-q"), toolArchive, QStringLiteral(".") }, root));

        const QString staging = dir.filePath(QStringLiteral("staging"));
        const QString toolStaging = dir.filePath(QStringLiteral("tool-staging"));
        QDir(staging).removeRecursively();
        QDir(toolStaging).removeRecursively();
        QDir().mkpath(staging);
        QDir().mkpath(toolStaging);
        oursRestore = std::min(oursRestore,
            benchBackupTime([&] { backuparchive::extractArchive(archive, staging, { AppDatabase::schemaVersion }); }));
        toolRestore = std::min(toolRestore,
            benchBackupRun(QStringLiteral("unzip"),
                { QStringLiteral("-q"), toolArchive, QStringLiteral("-d"), toolStaging }, dir.path()));
    }
    std::printf("build type: %s\n", KESTRINE_BENCH_BUILD_TYPE);
    std::printf("backup: ours %.0f ms, zip -r -q %.0f ms; restore: ours %.0f ms, unzip -q %.0f ms (best of 3)\n", ours,
        tool, oursRestore, toolRestore);
    std::printf("backup / zip -r -q = %.2f (goal: below 1.5); %.0f ms against %.0f ms\n", ours / tool, ours, tool);
    std::printf("restore / unzip -q = %.2f (goal: below 1.5); %.0f ms against %.0f ms\n", oursRestore / toolRestore,
        oursRestore, toolRestore);
    return 0;
}
