#include "features/study/study_providers.h"

#include "core/async/async_providers.h"
#include "core/network/network_providers.h"
#include "core/persistence/persistence_providers.h"
#include "core/persistence/watch_stream.h"
#include "core/session/account_guard.h"
#include "features/notebooks/notebook_providers.h"

namespace kestrine {

std::shared_ptr<StudyRemote> buildStudyRemote(Ref& ref)
{
    return std::make_shared<StudyRemote>(ref.watch(learnerDioProvider), ref.read(clockProvider));
}

std::shared_ptr<StudyRepository> buildStudyRepository(Ref& ref)
{
    auto database = ref.watch(appDatabaseProvider);
    const AccountGuard learner = ref.watch(learnerGuardProvider);
    auto remote = ref.watch(studyRemoteProvider);
    auto analysisWrites = learner.writesTo(database);
    return std::make_shared<StudyRepository>(std::move(database), learner.ownerId(), std::move(remote),
        ref.read(clockProvider), StudyRepository::IdGenerator(), std::move(analysisWrites));
}

void watchStudyChapters(Ref& ref, const QString& documentId, StreamSink<std::vector<ChapterInfo>> sink)
{
    auto repository = ref.watch(studyRepositoryProvider);
    watchInto(ref, std::move(sink), [&](auto onData, auto onError) {
        return repository->chapters(documentId, std::move(onData), std::move(onError));
    });
}

void watchDocumentCards(Ref& ref, const QString& documentId, StreamSink<std::vector<CardInfo>> sink)
{
    auto repository = ref.watch(studyRepositoryProvider);
    watchInto(ref, std::move(sink), [&](auto onData, auto onError) {
        return repository->cards(documentId, std::move(onData), std::move(onError));
    });
}

void watchStudyCards(Ref& ref, StreamSink<std::vector<CardInfo>> sink)
{
    auto repository = ref.watch(studyRepositoryProvider);
    watchInto(ref, std::move(sink), [&](auto onData, auto onError) {
        return repository->cards(std::nullopt, std::move(onData), std::move(onError));
    });
}

QMap<QString, QString> buildStudyNotebookNames(Ref& ref)
{
    const qint64 owner = ref.watch(studyRepositoryProvider)->ownerId();
    QMap<QString, QString> names;
    const AsyncValue<std::vector<NotebookEntity>> notebooks = ref.watch(notebooksProvider(owner));
    if (notebooks.valueOrNull()) {
        for (const NotebookEntity& notebook : *notebooks.valueOrNull()) {
            names.insert(notebook.id, notebook.name);
        }
    }
    return names;
}

} // namespace kestrine
