#pragma once

#include <QPoint>
#include <QString>

#include <functional>
#include <vector>

class QMenu;
class QWidget;

namespace kestrine {

// One entry of a row's menu: its key (what the caller dispatches on) and its label. A destructive
// entry is drawn in red.
struct NotesMenuEntry {
    QString key;
    QString label;
    bool destructive = false;
};

// Opens a menu of `entries` at `globalPosition` without blocking; `chosen` gets the key of the
// entry picked (nothing when the menu is dismissed). Each action carries its key as its data.
QMenu* popupNotesMenu(QWidget* parent, const std::vector<NotesMenuEntry>& entries, QPoint globalPosition,
    std::function<void(const QString& key)> chosen);

} // namespace kestrine
