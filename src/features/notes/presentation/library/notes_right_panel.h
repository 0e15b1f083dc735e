#pragma once

#include "core/async/async_value.h"
#include "core/navigation/page_context.h"
#include "core/providers/provider_container.h"
#include "core/session/learner_watcher.h"
#include "features/notes/domain/analysis_models.h"
#include "features/notes/domain/note_models.h"

#include <QString>
#include <QWidget>

#include <array>
#include <optional>
#include <vector>

class QPushButton;
class QStackedLayout;
class QToolButton;

namespace kestrine {

class NotesAttachmentsTab;
class NotesPanelListView;
class NotesSentencesTab;

// What has been gathered about the open note, in four tabs: annotations, vocabulary, saved
// sentences and attachments. The desktop library shows it as its right column, phones in a bottom
// sheet. The page builds a new panel for every panel generation, so its own state (the active tab)
// lives as long as the page keeps it.
class NotesRightPanel final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotesRightPanel)

public:
    enum class Tab { Annotation, Vocabulary, Sentence, Attachment };

    NotesRightPanel(PageContext context, std::optional<QString> docId, std::optional<qint64> articleId,
        std::optional<Tab> initialTab, QWidget* parent = nullptr);
    ~NotesRightPanel() override;

    Tab activeTab() const { return _activeTab; }
    void setActiveTab(Tab tab);

    // The article whose lists are shown: the one given, else the note's row once the lookup ends.
    std::optional<qint64> articleId() const { return _resolvedArticleId; }
    QPushButton* tabButton(Tab tab) const { return _tabButtons[size_t(tab)]; }
    QToolButton* closeButton() const { return _close; }
    // The list of the annotation, vocabulary or sentence tab. These build the tab when it has not
    // shown yet.
    NotesPanelListView* listView(Tab tab);
    NotesAttachmentsTab* attachmentsTab();
    NotesSentencesTab* sentencesTab();
    QPushButton* addSentenceButton();

signals:
    void closeRequested();
    void locateWordRequested(const QString& word);

private:
    void setupHeader();
    void setupBody();
    void watchSession();
    void watchArticle();
    void watchArticleLists();
    QWidget* builtTab(Tab tab) const;
    QWidget* buildTab(Tab tab);
    QWidget* tabPage(Tab tab);
    void refresh();
    void refreshTab(Tab tab);
    void refreshHeader();
    std::vector<QWidget*> vocabularyCards(const std::vector<SentenceWordInfo>& words);

    PageContext _context;
    std::optional<QString> _docId;
    std::optional<qint64> _articleId;
    Tab _activeTab = Tab::Annotation;
    std::optional<qint64> _resolvedArticleId;
    bool _local = true;

    std::optional<AsyncValue<std::vector<NoteAnnotation>>> _annotationsValue;
    std::optional<AsyncValue<std::vector<SentenceWordInfo>>> _vocabularyValue;
    std::optional<AsyncValue<std::vector<SentenceItem>>> _sentencesValue;
    std::optional<AsyncValue<std::vector<AttachmentInfo>>> _attachmentsValue;
    std::optional<std::vector<NoteAnnotation>> _shownAnnotations;
    std::optional<std::vector<SentenceWordInfo>> _shownVocabulary;

    LearnerWatcher _learner;
    ProviderSubscription _lookupSubscription;
    ProviderSubscription _annotationsSubscription;
    ProviderSubscription _vocabularySubscription;
    ProviderSubscription _sentencesSubscription;
    ProviderSubscription _attachmentsSubscription;

    std::array<QPushButton*, 4> _tabButtons {};
    QToolButton* _close = nullptr;
    QStackedLayout* _body = nullptr;
    NotesPanelListView* _annotationList = nullptr;
    NotesPanelListView* _vocabularyList = nullptr;
    NotesSentencesTab* _sentences = nullptr;
    NotesAttachmentsTab* _attachments = nullptr;
};

} // namespace kestrine
