#pragma once

#include "core/navigation/page_context.h"

#include <QString>
#include <QWidget>

#include <optional>

namespace kestrine {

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

signals:
    void closeRequested();
    void locateWordRequested(const QString& word);

private:
    PageContext _context;
    std::optional<QString> _docId;
    std::optional<qint64> _articleId;
    Tab _activeTab = Tab::Annotation;
};

} // namespace kestrine
