#pragma once

#include "core/async/async_value.h"
#include "core/navigation/page_context.h"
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
// session is at that moment; afterwards the article's sentence list is read again.
class NotesSentencesTab final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotesSentencesTab)

public:
    explicit NotesSentencesTab(PageContext context, QWidget* parent = nullptr);

    // The article the sentences belong to (none: nothing can be added).
    void setArticle(std::optional<qint64> articleId) { _articleId = articleId; }
    void setSentences(const AsyncValue<std::vector<SentenceItem>>& sentences);
    // No list to show: the tab's icon and `message`, without the add button.
    void showMessage(const QString& message);

    NotesPanelListView* listView() const { return _list; }
    QPushButton* addButton() const { return _add; }

    // Asks for a new sentence and adds it; asks before deleting one.
    QCoro::Task<> addSentence();
    QCoro::Task<> deleteSentence(SentenceItem sentence);

private:
    NotesSentenceEdits sentenceEdits() const;
    void showFailure(const QString& prefix, std::exception_ptr error);
    OverlayHost* overlays() const;

    PageContext _context;
    std::optional<qint64> _articleId;
    NotesPanelListView* _list = nullptr;
    QPushButton* _add = nullptr;
    std::optional<std::vector<SentenceItem>> _shown;
};

} // namespace kestrine
