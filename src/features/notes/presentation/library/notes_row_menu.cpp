/*
 * Fills a menu with the entries in their given order, opens it and returns while it is still
 * showing; the picked key arrives later through the connection to `triggered`.
 */
#include "features/notes/presentation/library/notes_row_menu.h"

#include "shared/widgets/destructive_menu.h"

namespace kestrine {

QMenu* popupNotesMenu(QWidget* parent, const std::vector<NotesMenuEntry>& entries, QPoint globalPosition,
    std::function<void(const QString& key)> chosen)
{
    auto* menu = new DestructiveMenu(parent);
    // The menu deletes itself after closing, so callers must not keep the returned pointer beyond
    // that.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("notesRowMenu"));
    for (const NotesMenuEntry& entry : entries) {
        QAction* action = menu->addAction(entry.label);
        action->setObjectName(entry.key);
        action->setData(entry.key);
        DestructiveMenu::markDestructive(action, entry.destructive);
    }
    QObject::connect(menu, &QMenu::triggered, parent,
        [chosen = std::move(chosen)](QAction* action) { chosen(action->data().toString()); });
    menu->popup(globalPosition);
    return menu;
}

} // namespace kestrine
