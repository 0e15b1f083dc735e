#pragma once

#include <QString>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <memory>

namespace kestrine::test {

// Points HOME and the XDG folders at a fresh temporary folder for this process, before Qt starts.
void isolateHome();

// A temporary documents / support / temporary folder triple installed as the platform folders,
// with the storage root forgotten, for one test.
class TemporaryStorage final {
public:
    TemporaryStorage();
    ~TemporaryStorage();
    QString documents() const;
    QString support() const;
    QString temporary() const;
    QString path(const QString& relative) const;

private:
    QTemporaryDir _dir;
};

// Runs a task to its end on a nested event loop (tests only).
template <class T>
T await(QCoro::Task<T>&& task)
{
    return QCoro::waitFor(std::move(task));
}

} // namespace kestrine::test
