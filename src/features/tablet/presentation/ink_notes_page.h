#pragma once

#include "core/navigation/page_context.h"
#include "core/persistence/tables/capture_tables.h"
#include "core/providers/provider_container.h"
#include "core/session/learner_watcher.h"

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <vector>

class QLabel;
class QStackedLayout;
class QVBoxLayout;

namespace kestrine {

class InkNoteCard;
class PageAppBar;

// The ink notes of one document, each with its quote and preview: tap a note to go back to its
// passage (the page answers with the offset), edit it in the ink editor, or delete it. Everything
// shown follows the document and notes providers.
class InkNotesPage final : public QWidget {
    Q_OBJECT
public:
    InkNotesPage(PageContext context, QString documentId, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(InkNotesPage)

    // "loading", "failed", "empty" or "list".
    QString state() const;
    QString message() const;
    std::vector<InkNoteCard*> cards() const { return _cards; }

    QCoro::Task<> remove(InkNote note);

Q_SIGNALS:
    // A deletion the learner asked for ended (confirmed or not, with or without success).
    void removeEnded();

private:
    void refresh();
    // Listens to the document and its ink notes of the learner last told.
    void watchNotes();
    void showNotes(const std::vector<InkNote>& notes);
    void locate();
    QCoro::Task<> edit(InkNote note);

    PageContext _context;
    QString _documentId;
    ProviderSubscription _documentSubscription;
    ProviderSubscription _notesSubscription;
    LearnerWatcher _learner;
    std::vector<InkNote> _shown;
    std::vector<InkNoteCard*> _cards;
    bool _hasShown = false;

    PageAppBar* _bar = nullptr;
    QStackedLayout* _stack = nullptr;
    QWidget* _loading = nullptr;
    QLabel* _message = nullptr;
    QWidget* _listView = nullptr;
    QVBoxLayout* _list = nullptr;
};

} // namespace kestrine
