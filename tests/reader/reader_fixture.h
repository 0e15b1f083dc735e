#pragma once

#include "documents/learning_fixture.h"
#include "features/reader/domain/reader_selection.h"
#include "network/network_fixture.h"
#include "support/fake_text_to_speech.h"

#include <QSize>
#include <QStringList>

namespace kestrine {
class AnnotationPanel;
class OverlayHost;
class ReaderAppBar;
class ReaderPage;
} // namespace kestrine

namespace kestrine::test {

// Paragraphs of numbered sentences, `count` code units in all.
QString readingText(qsizetype count);

// The application offscreen on a fresh database with the reader's data, the service as a loopback
// stub, a fake clock and a fake speech engine.
class ReaderTest : public NetworkTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the application at `size` for `session` (the local learner unless given).
    void start(QSize size = QSize(1440, 900), std::optional<SessionSnapshot> session = SessionSnapshot::local());
    // Goes to `location` (or pushes it above the notebook page) and waits until the reader shows
    // its text; null when it never did.
    ReaderPage* open(const QString& location, bool pushed = false);
    // The shown reader page, if any.
    ReaderPage* page();

    QWidget& window();
    OverlayHost& overlays();
    ReaderAppBar& bar();
    void settle(int rounds = 4);
    // Selects [start, end) of the document text (within the block shown).
    void select(qint64 start, qint64 end);
    void choose(const QString& menuValue);
    // The topmost dialog's content, once one is open.
    QWidget* dialog();
    // Presses the button labelled `label` in the topmost dialog.
    bool pressInDialog(const QString& label);
    QString snackBar();
    // A row of a chapter: complete with `result` (and article 55 when `withArticle`).
    void completeChapters(const QString& documentId, const QString& result, bool withArticle = true);
    std::vector<Annotation> annotationRows(const QString& documentId);
    // The offsets stored for the document, one per save seen since the watch began.
    void watchSaves(const QString& documentId);
    std::vector<qint64> saves;

    LearningFixture data;
    ServiceStub stub;
    std::shared_ptr<FakeTextToSpeech> engine = std::make_shared<FakeTextToSpeech>();
    std::unique_ptr<AppHarness> harness;

private:
    WatchSubscription _savesWatch;
};

} // namespace kestrine::test
