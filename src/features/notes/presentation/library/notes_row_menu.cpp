#include "features/notes/presentation/library/notes_row_menu.h"

#include "core/design_system/tokens/app_colors.h"

#include <QMenu>
#include <QStyleOptionMenuItem>

namespace kestrine {

namespace {

// A menu whose destructive entries draw their text in the error colour.
class NotesRowMenuWidget final : public QMenu {
public:
    using QMenu::QMenu;

protected:
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override
    {
        QMenu::initStyleOption(option, action);
        if (action && action->property(kDestructiveProperty).toBool()) {
            const QColor red = AppColors::color(ColorScheme::light().error);
            for (const QPalette::ColorRole role : { QPalette::Text, QPalette::WindowText, QPalette::ButtonText }) {
                option->palette.setColor(role, red);
            }
        }
    }

public:
    static constexpr const char* kDestructiveProperty = "notesDestructive";
};

} // namespace

QMenu* popupNotesMenu(QWidget* parent, const std::vector<NotesMenuEntry>& entries, QPoint globalPosition,
    std::function<void(const QString& key)> chosen)
{
    auto* menu = new NotesRowMenuWidget(parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("notesRowMenu"));
    for (const NotesMenuEntry& entry : entries) {
        QAction* action = menu->addAction(entry.label);
        action->setObjectName(entry.key);
        action->setData(entry.key);
        action->setProperty(NotesRowMenuWidget::kDestructiveProperty, entry.destructive);
    }
    if (!entries.empty() && entries.back().destructive) {
        menu->setStyleSheet(
            QStringLiteral("QMenu::item:last { color: %1; }").arg(AppColors::color(ColorScheme::light().error).name()));
    }
    QObject::connect(menu, &QMenu::triggered, parent,
        [chosen = std::move(chosen)](QAction* action) { chosen(action->data().toString()); });
    menu->popup(globalPosition);
    return menu;
}

} // namespace kestrine
