#pragma once

#include "core/async/async_value.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace kestrine {

class OverlayHost;

// One list of the right panel in its states: a small centred progress indicator while loading, the
// grey "加载失败" on failure, an empty state (the tab's icon above a message), or a scrolling column
// of cards with 40 px of free space at its end. The owner fills the column through setItems.
class NotesPanelListView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotesPanelListView)

public:
    enum class State { Loading, Failed, Empty, Items };

    NotesPanelListView(char16_t emptyGlyph, QColor emptyColor, QWidget* parent = nullptr);

    void showLoading();
    void showFailed();
    void showEmpty(const QString& message);
    // Replaces the cards with `cards` (the view takes them) and shows them.
    void setItems(const std::vector<QWidget*>& cards);

    State state() const { return _state; }
    QString emptyMessage() const;
    // The cards now in the column, in order.
    std::vector<QWidget*> items() const;
    QScrollArea* scrollArea() const { return _scroll; }

private:
    QStackedLayout* _stack = nullptr;
    QWidget* _loading = nullptr;
    QWidget* _failed = nullptr;
    QWidget* _empty = nullptr;
    QLabel* _emptyMessage = nullptr;
    QScrollArea* _scroll = nullptr;
    QVBoxLayout* _column = nullptr;
    State _state = State::Loading;
};

// Shows a list provider's state in `view`: loading (without an earlier list), failed, `emptyMessage`
// for an empty list, or the cards `makeCards` builds. A list being read again keeps showing the
// last one; cards are made again only when the list differs from `shown`, the list on screen.
template <class T, class MakeCards>
void showPanelList(NotesPanelListView& view, const AsyncValue<std::vector<T>>& value,
    std::optional<std::vector<T>>& shown, const QString& emptyMessage, MakeCards makeCards)
{
    if (value.isLoading() && !value.hasValue()) {
        shown.reset();
        view.showLoading();
        return;
    }
    if (value.hasError() && !value.isLoading()) {
        shown.reset();
        view.showFailed();
        return;
    }
    const std::vector<T>& items = value.value();
    if (items.empty()) {
        shown.reset();
        view.showEmpty(emptyMessage);
        return;
    }
    if (shown == items && view.state() == NotesPanelListView::State::Items) {
        return;
    }
    shown = items;
    view.setItems(makeCards(items));
}

// The width of a dialog's content that wants `wanted` pixels on `host`: what the host's dialogs
// leave room for (40 px to each side, at most their greatest width), never wider.
int notesDialogWidth(const OverlayHost& host, int wanted);

// The empty state of a tab: its icon 40 px in its colour at alpha 80 of 255, 12 px below it the
// message centred in 13 px grey. `message` is set to the label showing the text.
QWidget* notesPanelEmptyState(char16_t glyph, QColor color, const QString& text, QLabel** message, QWidget* parent);

} // namespace kestrine
