/*
 * Builds a learner's study client and repository, the chapter and card streams on top of them, and
 * a map of notebook names. What is watched through the Ref causes a rebuild when it changes, while
 * the clock is only read. The repository watches the client and the streams watch the repository,
 * so a new shared client passes down the whole chain.
 */
#include "features/study/study_providers.h"

#include "core/network/network_providers.h"
#include "core/persistence/persistence_providers.h"
#include "core/persistence/watch_stream.h"
#include "core/providers/clock_provider.h"
#include "core/session/account_guard.h"
#include "features/notebooks/notebook_providers.h"

namespace kestrine {

std::shared_ptr<StudyRemote> buildStudyRemote(Ref& ref, const LearnerKey& learner)
{
    (void)ref.watch(dioProvider);
    // The watch above is there only for its dependency; the client used is the one of the
    // learner's guard.
    return std::make_shared<StudyRemote>(learner.guard().client(), ref.read(clockProvider));
}

std::shared_ptr<StudyRepository> buildStudyRepository(Ref& ref, const LearnerKey& learner)
{
    auto database = ref.watch(appDatabaseProvider);
    auto remote = ref.watch(studyRemoteProvider(learner));
    // Has to come before the next statement, which moves the database away.
    auto analysisWrites = learner.guard().writesTo(database);
    return std::make_shared<StudyRepository>(std::move(database), learner.guard().ownerId(), std::move(remote),
        ref.read(clockProvider), StudyRepository::IdGenerator(), std::move(analysisWrites));
}

void watchStudyChapters(Ref& ref, const LearnersOwn<QString>& documentId, StreamSink<std::vector<ChapterInfo>> sink)
{
    auto repository = ref.watch(studyRepositoryProvider(documentId.learner));
    // The lambda captures locals by reference, so watchInto has to call it before this function
    // returns.
    watchInto(ref, std::move(sink), [&](auto onData, auto onError) {
        return repository->chapters(documentId.item, std::move(onData), std::move(onError));
    });
}

void watchDocumentCards(Ref& ref, const LearnersOwn<QString>& documentId, StreamSink<std::vector<CardInfo>> sink)
{
    auto repository = ref.watch(studyRepositoryProvider(documentId.learner));
    watchInto(ref, std::move(sink), [&](auto onData, auto onError) {
        return repository->cards(documentId.item, std::move(onData), std::move(onError));
    });
}

void watchStudyCards(Ref& ref, const LearnerKey& learner, StreamSink<std::vector<CardInfo>> sink)
{
    auto repository = ref.watch(studyRepositoryProvider(learner));
    watchInto(ref, std::move(sink), [&](auto onData, auto onError) {
        // No document id means no narrowing to one document: the stream carries the learner's
        // cards from all of them.
        return repository->cards(std::nullopt, std::move(onData), std::move(onError));
    });
}

QMap<QString, QString> buildStudyNotebookNames(Ref& ref, const LearnerKey& learner)
{
    QMap<QString, QString> names;
    const AsyncValue<std::vector<NotebookEntity>> notebooks = ref.watch(notebooksProvider(learner));
    // While there is no value yet, the map stays empty; the watch builds it again once the
    // notebooks arrive.
    if (notebooks.valueOrNull()) {
        for (const NotebookEntity& notebook : *notebooks.valueOrNull()) {
            names.insert(notebook.id, notebook.name);
        }
    }
    return names;
}

} // namespace kestrine
