#include "support/resident_memory.h"

#include <QFile>

namespace kestrine::test {

namespace {

// A "Vm…:  1234 kB" line of /proc/self/status, in bytes; -1 when it cannot be read.
qint64 statusBytes(const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':')) {
            bool ok = false;
            const qint64 kib = line.mid(field.size() + 1).trimmed().split(' ').first().toLongLong(&ok);
            return ok ? kib * 1024 : -1;
        }
    }
    return -1;
}

} // namespace

PeakResidentGrowth::PeakResidentGrowth()
{
    // 5: the peak resident size starts again from what is resident now.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly) && clear.write("5") == 1) {
        clear.close();
        _start = statusBytes("VmRSS");
    }
}

qint64 PeakResidentGrowth::bytes() const
{
    return statusBytes("VmHWM") - _start;
}

} // namespace kestrine::test
