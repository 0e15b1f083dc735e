#pragma once

#include <QWidget>

#include <vector>

class QPushButton;

namespace kestrine {

class BusySpinner;
class CommunityMarkdownView;
class LibraryAddButton;
class NoteCollectionItem;
class NoteDetailState;

// The inside of the note's content card (and of the narrow layout's content tab). When the
// content may be seen: the text, then the collection's items that open one at a time with the add
// button. Otherwise: the description, the items locked, and the purchase button. Follows the
// state's items, actions and membership in place.
class NoteContentArea final : public QWidget {
    Q_OBJECT
public:
    explicit NoteContentArea(NoteDetailState* state, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(NoteContentArea)

    bool isLocked() const { return _locked; }
    CommunityMarkdownView* markdown() const { return _markdown; }
    const std::vector<NoteCollectionItem*>& items() const { return _items; }
    LibraryAddButton* addButton() const { return _add; }
    QPushButton* purchaseButton() const { return _purchase; }

    // "购买解锁全部笔记 ¥19.90" for a member, else "开通会员即可购买".
    static QString purchaseText(double price, bool member);

private:
    void setupViewable();
    void setupLocked();
    void refreshItems();
    void refreshActions();

    NoteDetailState* _state;
    bool _locked = false;
    CommunityMarkdownView* _markdown = nullptr;
    std::vector<NoteCollectionItem*> _items;
    LibraryAddButton* _add = nullptr;
    QPushButton* _purchase = nullptr;
    BusySpinner* _purchaseSpinner = nullptr;
};

} // namespace kestrine
