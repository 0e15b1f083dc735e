#pragma once

#include <QPointer>
#include <QWidget>

namespace kestrine {

class ReaderPanelSheet;
class ReaderSplitHandle;

// Places the reading pane and the side panel in the reader's body: the pane alone in focus mode;
// side by side, split by a draggable handle, in a window at least 900 pixels wide and wider than
// high; otherwise the pane above a draggable sheet that holds the panel. The pane is one widget
// in every arrangement, so it keeps its block and position across them.
class ReaderLayout final : public QWidget {
    Q_OBJECT
public:
    enum class Mode { focus, columns, sheet };

    static constexpr double kDefaultRatio = 0.65;
    static constexpr double kMinRatio = 0.5;
    static constexpr double kMaxRatio = 0.8;

    ReaderLayout(QWidget* pane, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(ReaderLayout)

    // The panel shown beside or under the text; the layout keeps earlier panels, hidden.
    void setPanel(QWidget* panel);
    QWidget* panel() const { return _panel; }
    void setFocusMode(bool on);
    bool focusMode() const { return _focus; }
    // The pane's share of the width in the two-column arrangement, held within 0.5..0.8.
    void setRatio(double ratio);
    double ratio() const { return _ratio; }
    // The sheet's share of the body's height, within 0.12..0.75.
    double sheetShare() const { return _sheetShare; }
    Mode mode() const { return _mode; }

    QWidget* pane() const { return _pane; }
    ReaderSplitHandle* handle() const { return _handle; }
    ReaderPanelSheet* sheet() const { return _sheet; }

    // Moves the split by `dx` pixels of the body's width, as a drag of the handle does.
    void dragSplit(int dx);

Q_SIGNALS:
    // A drag of the handle ended at this ratio.
    void ratioDragFinished(double ratio);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    Mode currentMode() const;
    void relayout();
    void dragSheet(int dy);

    QWidget* _pane;
    QPointer<QWidget> _panel;
    ReaderSplitHandle* _handle;
    ReaderPanelSheet* _sheet;
    bool _focus = false;
    double _ratio = kDefaultRatio;
    double _sheetShare = 0.12;
    Mode _mode = Mode::columns;
};

} // namespace kestrine
