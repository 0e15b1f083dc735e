#pragma once

#include "core/providers/providers.h"
#include "core/session/account_guard.h"
#include "core/session/learner_key.h"
#include "features/annotations/domain/learning_annotation.h"
#include "features/study/data/study_remote.h"
#include "features/study/data/study_repository.h"
#include "features/study/domain/study_models.h"

#include <QDateTime>
#include <QMap>

#include <memory>
#include <vector>

class QWidget;

namespace kestrine {

struct PageContext;

// The study service client of the learner a screen was told of (its watcher's key), the one way to
// it: with that learner's token only, and nothing sent once they have left the session; a new
// shared client gives a new one.
std::shared_ptr<StudyRemote> buildStudyRemote(Ref& ref, const LearnerKey& learner);
inline const ProviderFamily<LearnerKey, std::shared_ptr<StudyRemote>> studyRemoteProvider(buildStudyRemote);

// The study repository of the learner a screen was told of (-1 for the local learner), whose
// analysis writes go through that learner's guard and whose reports go out with that learner's
// study client; built again with the database and the client.
std::shared_ptr<StudyRepository> buildStudyRepository(Ref& ref, const LearnerKey& learner);
inline const ProviderFamily<LearnerKey, std::shared_ptr<StudyRepository>> studyRepositoryProvider(buildStudyRepository);

// The chapters of a document of the learner's, by start offset.
void watchStudyChapters(Ref& ref, const LearnersOwn<QString>& documentId, StreamSink<std::vector<ChapterInfo>> sink);
inline const StreamProviderFamily<LearnersOwn<QString>, std::vector<ChapterInfo>> studyChaptersProvider(
    watchStudyChapters);

// The live cards of a document of the learner's, in the order they were made.
void watchDocumentCards(Ref& ref, const LearnersOwn<QString>& documentId, StreamSink<std::vector<CardInfo>> sink);
inline const StreamProviderFamily<LearnersOwn<QString>, std::vector<CardInfo>> documentCardsProvider(
    watchDocumentCards);

// Every live card of the learner, in the order they were made.
void watchStudyCards(Ref& ref, const LearnerKey& learner, StreamSink<std::vector<CardInfo>> sink);
inline const StreamProviderFamily<LearnerKey, std::vector<CardInfo>> studyCardsProvider(watchStudyCards);

// The learner's notebook names by notebook id; empty until the notebooks have loaded.
QMap<QString, QString> buildStudyNotebookNames(Ref& ref, const LearnerKey& learner);
inline const ProviderFamily<LearnerKey, QMap<QString, QString>> studyNotebookNamesProvider(buildStudyNotebookNames);

// The document reader's side panel in assisted mode: the analysis of every completed chapter of
// the document, with ways to its study page and its cards. Defined beside the panel's widgets.
QWidget* createAssistedPanel(const QString& documentId, const PageContext& context, QWidget* parent = nullptr);

// The read-only highlights of the analysis that the reader draws in assisted mode: for each
// completed chapter within `text`, its words and then its complex sentences at their first place
// in the chapter's text, numbered across all chapters ("ai:<chapter id>:<n>"). Never stored.
std::vector<LearningAnnotation> aiHighlights(
    const QString& documentId, const QString& text, const std::vector<ChapterInfo>& chapters, const QDateTime& now);

} // namespace kestrine
