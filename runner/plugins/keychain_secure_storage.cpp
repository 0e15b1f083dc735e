/*
 * Each operation makes a QtKeychain job, starts it, suspends until its finished signal and then
 * judges the job's error code. A missing entry is an ordinary outcome for read and remove, while
 * other errors leave the coroutine as a StateError thrown by fail(). The job must outlive the
 * wait, because its error and text are read only afterwards.
 */
#include "plugins/keychain_secure_storage.h"

#include "core/errors/app_failure.h"

#include <QCoreApplication>

#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

#include <memory>

namespace kestrine::runner {

namespace {

const QString kStoreFailed = QStringLiteral("安全存储不可用：");

// Jobs are started here and awaited; each is deleted by its owner once it has finished.
template <class Job> std::unique_ptr<Job, void (*)(Job*)> makeJob(const QString& service, const QString& key)
{
    // The coroutine can resume from inside the job's own finished signal, so deletion is left to
    // the event loop rather than destroying the sender while it is still emitting.
    std::unique_ptr<Job, void (*)(Job*)> job(new Job(service), [](Job* finished) { finished->deleteLater(); });
    // With automatic deletion on, the job would also delete itself, competing with the owner here
    // that still reads its result.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

QCoro::Task<> finish(QKeychain::Job* job)
{
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
}

[[noreturn]] void fail(const QKeychain::Job& job)
{
    // The store's own description of what went wrong; it never holds the value.
    throw StateError(kStoreFailed + job.errorString());
}

} // namespace

// The application name is read once, at construction, so it has to be set before this object is
// made.
KeychainSecureStorage::KeychainSecureStorage(QString service)
    : _service(service.isEmpty() ? QCoreApplication::applicationName() : std::move(service))
{
}

QCoro::Task<std::optional<QString>> KeychainSecureStorage::read(QString key)
{
    auto job = makeJob<QKeychain::ReadPasswordJob>(_service, key);
    co_await finish(job.get());
    if (job->error() == QKeychain::EntryNotFound) {
        co_return std::nullopt;
    }
    if (job->error() != QKeychain::NoError) {
        fail(*job);
    }
    co_return job->textData();
}

QCoro::Task<> KeychainSecureStorage::write(QString key, QString value)
{
    auto job = makeJob<QKeychain::WritePasswordJob>(_service, key);
    job->setTextData(value);
    co_await finish(job.get());
    if (job->error() != QKeychain::NoError) {
        fail(*job);
    }
}

QCoro::Task<> KeychainSecureStorage::remove(QString key)
{
    auto job = makeJob<QKeychain::DeletePasswordJob>(_service, key);
    co_await finish(job.get());
    // Removing a key that isn't stored counts as success, so a repeated removal does not throw.
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound) {
        fail(*job);
    }
}

} // namespace kestrine::runner
