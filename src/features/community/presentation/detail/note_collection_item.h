#pragma once

#include "features/community/domain/note_package_item.h"
#include "features/community/presentation/detail/community_markdown_block.h"

#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace kestrine {

class NoteDetailState;

// One openable collection item: an arrow and the document's name, and below them, while it is
// the open item, its text (a spinner while it loads, "（无正文内容）" when it has none). Follows
// the page's state; a tap opens or closes it when `opens` is set.
class NoteCollectionItem final : public QWidget {
    Q_OBJECT
public:
    NoteCollectionItem(NoteDetailState* state, NotePackageItem item, CommunityTextStyle style, int indent, bool opens,
        QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(NoteCollectionItem)

    const NotePackageItem& item() const { return _item; }
    QWidget* row() const { return _row; }
    // What shows below the row: "none", "loading" or "content".
    QString contentState() const;
    // The text shown, once loaded.
    QString shownText() const { return _shownText; }
    // Follows the open item and the item's cache entry.
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    NoteDetailState* _state;
    NotePackageItem _item;
    CommunityTextStyle _style;
    int _indent = 0;
    bool _opens = false;
    QWidget* _row = nullptr;
    QLabel* _arrow = nullptr;
    QWidget* _body = nullptr;
    QVBoxLayout* _column = nullptr;
    QString _shownState = QStringLiteral("none");
    QString _shownText;
    bool _shownLoaded = false;
};

} // namespace kestrine
