#pragma once

#include "core/navigation/page_context.h"
#include "core/providers/provider_container.h"
#include "core/session/learner_watcher.h"
#include "features/documents/domain/learning_document.h"
#include "features/study/domain/study_models.h"

#include <QSet>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace kestrine {

class LinearProgressBar;
class StudyChapterCard;

// The study screen of one learning document: its chapters with their analysis state, sending the
// ticked ones to the service at the notebook's level, following running analyses every four
// seconds while the page is on top, changing the chapter division and proof-reading the text.
// Everything comes from the providers; every change goes through the study repository.
class StudyPage final : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kPollPeriod { 4000 };

    StudyPage(QString documentId, PageContext context, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(StudyPage)

    const QString& documentId() const { return _documentId; }
    const QSet<QString>& selection() const { return _selection; }
    bool isSubmitting() const { return _submitting; }
    bool isRefreshing() const { return _refreshing; }
    // The error line, empty while none is shown.
    QString errorText() const { return _errorText.value_or(QString()); }
    // The chapter cards shown, in list order.
    QList<StudyChapterCard*> chapterCards() const;
    QPushButton* startButton() const { return _startButton; }
    QPushButton* readButton() const { return _readButton; }
    QPushButton* quizButton() const { return _quizButton; }
    QPushButton* cardsButton() const { return _cardsButton; }
    QToolButton* refreshAction() const { return _refreshAction; }
    QToolButton* reviseAction() const { return _reviseAction; }

    // One polling pass, as the timer runs it.
    QCoro::Task<> refreshTasks();

private:
    void setupView();
    void setupButtons(QWidget* parent, QVBoxLayout* column);
    void watch();
    void render();
    void renderChapters();
    bool documentLoaded() const { return _document.has_value(); }

    QCoro::Task<> ensureChapters();
    QCoro::Task<> pollLoop();
    void startRefresh();
    void startAnalysis();
    QCoro::Task<> submit();
    void tick(const QString& chapterId, bool ticked);
    void chooseMenu(const QString& chapterId, const QString& value);
    QCoro::Task<> split(QString chapterId);
    QCoro::Task<> rename(QString chapterId);
    QCoro::Task<> merge(QString chapterId);
    void startRevise();
    QCoro::Task<> revise();
    std::optional<ChapterInfo> chapter(const QString& chapterId) const;

    QString _documentId;
    PageContext _context;

    QLabel* _title = nullptr;
    QLabel* _error = nullptr;
    LinearProgressBar* _loading = nullptr;
    QLabel* _loadFailed = nullptr;
    QWidget* _list = nullptr;
    QVBoxLayout* _listLayout = nullptr;
    QList<StudyChapterCard*> _cards;
    QPushButton* _startButton = nullptr;
    QPushButton* _readButton = nullptr;
    QPushButton* _quizButton = nullptr;
    QPushButton* _cardsButton = nullptr;
    QToolButton* _refreshAction = nullptr;
    QToolButton* _reviseAction = nullptr;

    std::optional<LearningDocument> _document;
    std::vector<ChapterInfo> _chapters;
    bool _chaptersLoaded = false;
    bool _chaptersFailed = false;
    QSet<QString> _selection;
    bool _submitting = false;
    bool _refreshing = false;
    // The last lifecycle state the application reported; the poll rests while it is suspended.
    Qt::ApplicationState _lifecycle = Qt::ApplicationActive;
    std::optional<QString> _errorText;
    ProviderSubscription _documentSubscription;
    ProviderSubscription _chaptersSubscription;
    LearnerWatcher _learner;
};

} // namespace kestrine
