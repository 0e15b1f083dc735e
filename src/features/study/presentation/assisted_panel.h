#pragma once

#include "core/navigation/page_context.h"
#include "core/providers/provider_container.h"
#include "core/session/learner_watcher.h"
#include "features/study/domain/study_models.h"

#include <QScrollArea>

#include <optional>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace kestrine {

// The reader's side panel in assisted mode: what the service's analysis of each completed chapter
// says (words with pronunciation and meaning, sentences with translation, clauses and exam points),
// and the way to the document's study page and its cards. It shows only what the chapters already
// hold, so turning assisted mode on asks the service nothing.
class AssistedPanel final : public QScrollArea {
    Q_OBJECT
public:
    AssistedPanel(QString documentId, PageContext context, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(AssistedPanel)

    // The chapters shown: the last list delivered, empty before the first.
    const std::vector<ChapterInfo>& chapters() const { return _chapters; }

private:
    void watchChapters();
    void showChapters(const std::vector<ChapterInfo>& chapters);
    void addChapter(const ChapterInfo& chapter);
    void openStudy();
    void openCards();

    QString _documentId;
    PageContext _context;
    std::vector<ChapterInfo> _chapters;
    bool _shown = false;
    QWidget* _column = nullptr;
    QVBoxLayout* _rows = nullptr;
    ProviderSubscription _subscription;
    LearnerWatcher _learner;
};

} // namespace kestrine
