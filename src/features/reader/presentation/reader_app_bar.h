#pragma once

#include <QWidget>

#include <map>

class QMenu;
class QToolButton;

namespace kestrine {

class ElidedLabel;

// The reader's bar: back to the notebook, the document's title, and the assisted-reading,
// read-aloud and focus switches and the study-tools menu.
class ReaderAppBar final : public QWidget {
    Q_OBJECT
public:
    // What the bar shows.
    struct State {
        bool assisted = false;
        bool focus = false;
        bool graded = false;
        bool speaking = false;
        double rate = 1.0;
        // A selection with both ends placed and apart: the entries that cut text are enabled.
        bool hasRange = false;
        QString readAloudTooltip;

        bool operator==(const State&) const = default;
    };

    static const QString kBackTooltip;
    static const QString kAssistedTooltip;
    static const QString kFocusTooltip;
    static const QString kMenuTooltip;

    explicit ReaderAppBar(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(ReaderAppBar)

    void setTitle(const QString& title);
    void setState(const State& state);
    const State& state() const { return _state; }

    // "朗读语速 1.25×".
    static QString rateLabel(double rate);

    ElidedLabel* titleLabel() const { return _title; }
    QToolButton* backButton() const { return _back; }
    QToolButton* assistedButton() const { return _assisted; }
    QToolButton* readAloudButton() const { return _readAloud; }
    QToolButton* focusButton() const { return _focus; }
    QToolButton* menuButton() const { return _menuButton; }
    QMenu* menu() const { return _menu; }
    // The menu entry of a value ("graded", "rate", ...), or null.
    QAction* menuEntry(const QString& value) const;

Q_SIGNALS:
    void backRequested();
    void assistedToggled();
    void readAloudPressed();
    void focusToggled();
    void menuChosen(const QString& value);

private:
    void setupMenu();
    void refresh();

    State _state;
    ElidedLabel* _title = nullptr;
    QToolButton* _back = nullptr;
    QToolButton* _assisted = nullptr;
    QToolButton* _readAloud = nullptr;
    QToolButton* _focus = nullptr;
    QToolButton* _menuButton = nullptr;
    QMenu* _menu = nullptr;
    std::map<QString, QAction*> _entries;
};

} // namespace kestrine
