#pragma once

#include "core/async/async_value.h"
#include "core/navigation/page_context.h"
#include "core/session/learner_key.h"
#include "features/notes/domain/note_models.h"

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <vector>

class QPushButton;

namespace kestrine {

class NotesPanelListView;
class NotesSentenceEdits;
class OverlayHost;

// The content of the right panel's "好句" tab: the "添加好句" button above the note's saved
// sentences, each with its delete button. Adds and deletes go to this device or the service as the
// panel's learner works (see setArticle); afterwards the article's sentence list is read again.
class NotesSentencesTab final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotesSentencesTab)

public:
    explicit NotesSentencesTab(PageContext context, QWidget* parent = nullptr);

    // The article the sentences belong to, with the learner the panel was told of, whose edits they
    // are (none: nothing can be added).
    void setArticle(std::optional<LearnersOwn<qint64>> article) { _article = std::move(article); }
    void setSentences(const AsyncValue<std::vector<SentenceItem>>& sentences);
    // No list to show: the tab's icon and `message`, without the add button.
    void showMessage(const QString& message);

    NotesPanelListView* listView() const { return _list; }
    QPushButton* addButton() const { return _add; }

    // Asks for a new sentence and adds it; asks before deleting one.
    QCoro::Task<> addSentence();
    QCoro::Task<> deleteSentence(SentenceItem sentence);

private:
    NotesSentenceEdits sentenceEdits(const LearnersOwn<qint64>& article) const;
    void showFailure(const QString& prefix, std::exception_ptr error);
    OverlayHost* overlays() const;

    PageContext _context;
    std::optional<LearnersOwn<qint64>> _article;
    NotesPanelListView* _list = nullptr;
    QPushButton* _add = nullptr;
    std::optional<std::vector<SentenceItem>> _shown;
};

} // namespace kestrine
