/*
 * Arranges the reading pane, the side panel, the split handle and the bottom sheet. Setters,
 * drags, resizes and show or parent changes store what they must and then call relayout(), which
 * works out the mode afresh and sets visibility, parents and geometry from it. The panel is the
 * one widget that changes parent: it belongs to the sheet in sheet mode and to this layout
 * otherwise.
 */
#include "features/reader/presentation/reader_layout.h"

#include "core/design_system/tokens/app_breakpoints.h"
#include "core/design_system/tokens/app_colors.h"
#include "features/reader/presentation/reader_panel_sheet.h"
#include "features/reader/presentation/reader_split_handle.h"
#include "features/reader/presentation/reader_style.h"

#include <QEvent>

#include <algorithm>
#include <cmath>

namespace kestrine {

ReaderLayout::ReaderLayout(QWidget* pane, QWidget* parent)
    : QWidget(parent)
    , _pane(pane)
    , _handle(new ReaderSplitHandle(this))
    , _sheet(new ReaderPanelSheet(this))
{
    setObjectName(QStringLiteral("readerLayout"));
    _pane->setParent(this);
    connect(_handle, &ReaderSplitHandle::dragged, this, &ReaderLayout::dragSplit);
    connect(_handle, &ReaderSplitHandle::dragFinished, this, [this]() { Q_EMIT ratioDragFinished(_ratio); });
    connect(_sheet, &ReaderPanelSheet::dragged, this, &ReaderLayout::dragSheet);
    _sheetShare = ReaderStyle::kSheetMinShare;
    relayout();
}

void ReaderLayout::setPanel(QWidget* panel)
{
    if (panel == _panel) {
        return;
    }
    // The old panel leaves the sheet before it is reparented, and stays a hidden child of this
    // layout so that it can be shown again later.
    if (_panel) {
        _panel->hide();
        if (_sheet->panel() == _panel) {
            _sheet->setPanel(nullptr);
        }
        _panel->setParent(this);
        _panel->hide();
    }
    _panel = panel;
    relayout();
}

void ReaderLayout::setFocusMode(bool on)
{
    _focus = on;
    relayout();
}

void ReaderLayout::setRatio(double ratio)
{
    _ratio = std::clamp(ratio, kMinRatio, kMaxRatio);
    relayout();
}

void ReaderLayout::dragSplit(int dx)
{
    if (width() <= 0) {
        return;
    }
    // The pixel move becomes a share of the width: 50 pixels in a body 1000 wide takes 0.65 to
    // 0.70. setRatio() clamps, so a longer drag stops at 0.8.
    setRatio(_ratio + double(dx) / width());
}

void ReaderLayout::dragSheet(int dy)
{
    if (height() <= 0) {
        return;
    }
    // Subtracted because a downward drag makes the sheet lower: 80 pixels down in a body 800 high
    // takes a share of 0.5 to 0.4.
    _sheetShare
        = std::clamp(_sheetShare - double(dy) / height(), ReaderStyle::kSheetMinShare, ReaderStyle::kSheetMaxShare);
    relayout();
}

// Focus mode wins over the window's size. The size tested is that of the whole window, not of this
// widget.
ReaderLayout::Mode ReaderLayout::currentMode() const
{
    if (_focus) {
        return Mode::focus;
    }
    return AppBreakpoints::readerColumns(window()->size()) ? Mode::columns : Mode::sheet;
}

void ReaderLayout::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

bool ReaderLayout::event(QEvent* event)
{
    // The arrangement follows the window, which may change without this body changing size.
    if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange) {
        relayout();
    }
    return QWidget::event(event);
}

void ReaderLayout::relayout()
{
    _mode = currentMode();
    const int w = width();
    const int h = height();
    const bool columns = _mode == Mode::columns;
    const bool sheet = _mode == Mode::sheet;
    _handle->setVisible(columns);
    _sheet->setVisible(sheet && _panel);

    if (_panel) {
        // The panel's ground follows its place: the sheet's surface colour inside the sheet, the
        // page colour beside the text.
        QPalette ground = _panel->palette();
        ground.setColor(QPalette::Window,
            AppColors::color(sheet ? ColorScheme::light().surfaceContainerLow : AppColors::kPageBackground));
        _panel->setPalette(ground);
        if (sheet) {
            _sheet->setPanel(_panel);
        } else {
            if (_sheet->panel() == _panel) {
                _sheet->setPanel(nullptr);
            }
            // Reparenting hides a widget, so it is done only when the parent differs, and
            // visibility is set afterwards.
            if (_panel->parentWidget() != this) {
                _panel->setParent(this);
            }
            _panel->setVisible(columns);
        }
    }

    if (_mode == Mode::focus) {
        _pane->setGeometry(0, 0, w, h);
    } else if (columns) {
        // Flex shares of a thousand, as the split is stored.
        const int paneFlex = int(std::lround(_ratio * 1000));
        const int panelFlex = int(std::lround((1 - _ratio) * 1000));
        const int space = std::max(0, w - ReaderStyle::kHandleWidth);
        // The handle's width is taken off first and the rest is shared out. With 1000 pixels left
        // and a ratio of 0.65 the flexes are 650 and 350, and the pane gets 650.
        const int paneWidth
            = paneFlex + panelFlex > 0 ? int(std::lround(double(space) * paneFlex / (paneFlex + panelFlex))) : space;
        _pane->setGeometry(0, 0, paneWidth, h);
        _handle->setGeometry(paneWidth, 0, ReaderStyle::kHandleWidth, h);
        if (_panel) {
            // The panel takes what is left instead of rounding its own share, so pane, handle and
            // panel fill the width without a gap.
            _panel->setGeometry(paneWidth + ReaderStyle::kHandleWidth, 0, space - paneWidth, h);
        }
    } else {
        // The pane gives up a fixed strip, not the sheet's present height, so dragging the sheet
        // covers text instead of resizing the pane.
        _pane->setGeometry(0, 0, w, std::max(0, h - ReaderStyle::kSheetReservedHeight));
        const int sheetHeight = int(std::lround(_sheetShare * h));
        _sheet->setGeometry(0, h - sheetHeight, w, sheetHeight);
        // Keeps the sheet above the pane where a tall sheet overlaps it.
        _sheet->raise();
    }
}

} // namespace kestrine
