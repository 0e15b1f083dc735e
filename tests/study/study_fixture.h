#pragma once

#include "documents/learning_fixture.h"
#include "features/study/data/study_remote.h"
#include "features/study/data/study_repository.h"
#include "network/network_fixture.h"

namespace kestrine::test {

// {"code": 200, "data": data}
Json studyOk(Json data = Json());

// The study client over the shared HTTP client at a loopback stub of the service, and a study
// repository of `owner` (the local learner unless a fixture says otherwise) over a fresh database,
// with notebook "nb" of that owner.
class StudyTest : public NetworkTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A document of the owner in notebook "nb", cut into draft chapters.
    QString importText(const QString& content, const QString& title = QStringLiteral("Title"));
    // The document's chapter rows by start offset, of every state.
    std::vector<StudyChapter> chapterRows(const QString& documentId) const;
    StudyChapter chapterRow(const QString& chapterId) const;
    std::vector<StudyCard> cardRows(const QString& documentId) const;
    // Sets columns of a chapter row directly.
    void setChapter(const QString& chapterId, StudyChaptersCompanion changes);
    // Answers the upload with article 55 and the analysis request with task 9.
    void answerSubmission();
    // Puts a chapter in `state` as if it had been submitted: article 55, task 9, and `changes`.
    void markSubmitted(const QString& chapterId, const QString& state, StudyChaptersCompanion changes = {});
    // A route whose answer waits until the returned hold is released.
    std::shared_ptr<StubHold> gatedRoute(const std::string& method, const std::string& path, Json answer);

    // Whose the notebook and the repository are; set before SetUp.
    qint64 owner = -1;
    LearningFixture data;
    ServiceStub stub;
    std::shared_ptr<StudyRemote> remote;
    std::shared_ptr<StudyRepository> repo;
};

} // namespace kestrine::test
