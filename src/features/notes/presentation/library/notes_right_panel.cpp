#include "features/notes/presentation/library/notes_right_panel.h"

namespace kestrine {

NotesRightPanel::NotesRightPanel(PageContext context, std::optional<QString> docId, std::optional<qint64> articleId,
    std::optional<Tab> initialTab, QWidget* parent)
    : QWidget(parent)
    , _context(context)
    , _docId(std::move(docId))
    , _articleId(articleId)
    , _activeTab(initialTab.value_or(Tab::Annotation))
{
}

NotesRightPanel::~NotesRightPanel() = default;

} // namespace kestrine
