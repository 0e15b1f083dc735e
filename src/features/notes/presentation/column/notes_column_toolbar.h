#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

class QToolButton;

namespace kestrine {

class AppMenu;
class NotesLibraryPageState;

// What a toolbar item does to the open note.
enum class NotesToolbarAction {
    InsertImage,
    InsertTable,
    Import,
    Attachments,
    Heading,
    Format,
    LinePrefix,
    FontSize,
};

// One item of the formatting toolbar: icon, tooltip and its action's texts.
struct NotesToolbarItem {
    char16_t glyph;
    QString tooltip;
    NotesToolbarAction action;
    // Format: prefix, suffix, placeholder; LinePrefix: the prefix.
    QString prefix;
    QString suffix;
    QString placeholder;
    double step = 0;
    // The item starts a new group (a separator stands before it).
    bool groupStart = false;
};

// The fifteen items in their order.
const std::vector<NotesToolbarItem>& notesToolbarItems();
// The table text the toolbar inserts.
QString notesToolbarTableText();

// The formatting toolbar of the editor column: one row of the items. Items that do not fit (at
// phone width) wait, in their order, behind the "更多" button at the end of the row. Editing items
// act on the state's editor view (nothing without one); the image, import and attachment items are
// announced for the column to run.
class NotesColumnToolbar final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotesColumnToolbar)

public:
    explicit NotesColumnToolbar(NotesLibraryPageState* state, QWidget* parent = nullptr);

    // The button of item `index` (order of notesToolbarItems()).
    QToolButton* button(int index) const { return _buttons.at(size_t(index)); }
    // Runs an item as a tap does; `heading` is the level chosen for the heading item.
    void trigger(int index, int heading = 1);

Q_SIGNALS:
    void insertImageRequested();
    void importRequested();
    void attachmentsRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Shows the items that fit, in order, and puts the others behind the overflow button.
    void fitItems();

    QPointer<NotesLibraryPageState> _state;
    std::vector<QToolButton*> _buttons;
    // The separator standing before each item (none for most).
    std::vector<QWidget*> _separators;
    QToolButton* _more = nullptr;
    AppMenu* _moreMenu = nullptr;
    int _shownCount = -1;
};

} // namespace kestrine
