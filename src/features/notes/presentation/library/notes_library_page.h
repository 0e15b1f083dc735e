#pragma once

#include "core/navigation/page_context.h"
#include "core/providers/provider_container.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QMimeData;
class QStackedWidget;

namespace kestrine {

class NotesDragAutoScroll;
class NotesLeftPanel;
class NotesLibraryPageState;
class NotesPhoneView;
class NotesRightPanel;
class NotesRowList;

// The notes tab: the library in a phone, tablet or desktop layout chosen by the page's own width.
// One state serves all three, so the selection and the open note survive a change of width. The
// page also sees every drag over it (rows take no drops themselves): it hands hovers and drops to
// the row under the pointer and, on the phone, scrolls the list near whose edge the drag is.
class NotesLibraryPage final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotesLibraryPage)

public:
    enum class Layout { None, Phone, Tablet, Desktop };

    explicit NotesLibraryPage(PageContext context, QWidget* parent = nullptr);
    ~NotesLibraryPage() override;

    // The page picks its layout from the width it is given, so no layout's own minimum may hold
    // the window wider than the narrower layout needs.
    QSize minimumSizeHint() const override { return { 0, 0 }; }

    static Layout layoutForWidth(double width);

    NotesLibraryPageState* state() const { return _state.get(); }
    Layout currentLayout() const { return _layout; }
    NotesLeftPanel* leftPanel() const { return _leftPanel; }
    NotesPhoneView* phoneView() const { return _phone; }
    NotesRightPanel* rightPanel() const { return _rightPanel; }
    QWidget* rightColumn() const { return _rightColumn; }
    NotesDragAutoScroll* autoScroll() const { return _autoScroll.get(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void setupWatches();
    void applyLayout();
    QWidget* buildWide(bool desktop);
    void wireLeftPanel(NotesLeftPanel* panel);
    void refreshWide();
    void resizeRightPanel(double dx);
    // The list under a point of the page and the point in its viewport.
    NotesRowList* listAt(QPoint position, QPoint* viewportPosition) const;
    void trackDrag(QPoint position, const QMimeData* mime, bool drop, bool* accepted);
    void endDrag();

    PageContext _context;
    std::unique_ptr<NotesLibraryPageState> _state;
    std::unique_ptr<NotesDragAutoScroll> _autoScroll;
    Layout _layout = Layout::None;
    QWidget* _body = nullptr;
    NotesLeftPanel* _leftPanel = nullptr;
    NotesPhoneView* _phone = nullptr;
    QStackedWidget* _center = nullptr;
    QWidget* _rightColumn = nullptr;
    NotesRightPanel* _rightPanel = nullptr;
    int _rightGeneration = -1;
    // The note the right panel shows.
    std::optional<QString> _rightPanelDocId;
    QPointer<NotesRowList> _hoveredList;
    ProviderSubscription _openRequestSubscription;
    ProviderSubscription _tabSubscription;
};

} // namespace kestrine
