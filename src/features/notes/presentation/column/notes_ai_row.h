#pragma once

#include <QWidget>

#include <array>

class QToolButton;

namespace kestrine {

class AppMenu;
class NotesAiActions;
class NotesAiButton;

// The four AI buttons of the column's head, at the right end of the width the head gives them. The
// buttons that do not fit whole wait, in their order, behind a "更多" button after the last one that
// does; each runs its action from there as from its button.
class NotesAiRow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotesAiRow)

public:
    NotesAiRow(NotesAiActions* actions, QWidget* parent = nullptr);

    NotesAiButton* button(int index) const { return _buttons.at(size_t(index)); }
    QToolButton* moreButton() const { return _more; }
    // Shows the busy flags (a busy action shows its busy label and takes no taps, in the menu too).
    void setBusy(int index, bool busy);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Shows the buttons that fit, in order, and puts the others behind the overflow button.
    void fitButtons();
    void fillMenu();

    std::array<NotesAiButton*, 4> _buttons {};
    QToolButton* _more = nullptr;
    AppMenu* _menu = nullptr;
    int _shownCount = -1;
};

} // namespace kestrine
