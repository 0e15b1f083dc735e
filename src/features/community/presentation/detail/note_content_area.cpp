/*
 * Builds the readable or the locked view of a note, once, in the constructor. Which one is decided
 * there from canViewContent() and is not looked at again, so a change of access needs a new area.
 * Afterwards the state's signals only update what exists: refreshItems passes the call on to the
 * collection entries, and refreshActions sets the add button or the purchase button. The pointers
 * to those widgets stay null, or the list empty, in a view that does not have them.
 */
#include "features/community/presentation/detail/note_content_area.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/widgets/button_variant.h"
#include "features/community/domain/note_detail_rules.h"
#include "features/community/presentation/community_style.h"
#include "features/community/presentation/detail/community_markdown_view.h"
#include "features/community/presentation/detail/library_add_button.h"
#include "features/community/presentation/detail/note_collection_item.h"
#include "features/community/presentation/detail/note_detail_state.h"
#include "features/community/presentation/detail/note_detail_widgets.h"
#include "shared/widgets/busy_spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrine {

namespace {

namespace w = note_detail_widgets;

const QString kContentPackageHint = QStringLiteral("（合集笔记，请展开左侧目录查看各文档内容）");
const QString kContentEmpty = QStringLiteral("（无正文内容）");
const QString kContentToc = QStringLiteral("合集目录 (%1篇)");
const QString kContentTocLocked = QStringLiteral("合集目录");
const QString kContentBuy = QStringLiteral("购买解锁全部笔记 ");
const QString kContentBecomeMember = QStringLiteral("开通会员即可购买");

} // namespace

NoteContentArea::NoteContentArea(NoteDetailState* state, QWidget* parent)
    : QWidget(parent)
    , _state(state)
{
    setObjectName(QStringLiteral("noteContentArea"));
    _locked = !_state->canViewContent();
    // Installed on this widget before either setup method runs, since both fetch it back through
    // layout() and cast it to QVBoxLayout.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    if (_locked) {
        setupLocked();
    } else {
        setupViewable();
    }
    // Added after the content, so that spare height gathers below it and the content stays at the
    // top.
    column->addStretch(1);
    connect(_state, &NoteDetailState::itemsChanged, this, &NoteContentArea::refreshItems);
    connect(_state, &NoteDetailState::actionsChanged, this, &NoteContentArea::refreshActions);
    connect(_state, &NoteDetailState::membershipChanged, this, &NoteContentArea::refreshActions);
    // The buttons are made without their text or status, so the first refresh has to come from
    // here rather than from a signal.
    refreshActions();
}

QString NoteContentArea::purchaseText(double price, bool member)
{
    // The price appears only for a member; for others the argument has no effect on the text.
    return member ? kContentBuy + notePriceText(price) : kContentBecomeMember;
}

void NoteContentArea::setupViewable()
{
    const DiscussNote& note = _state->note();
    const ColorScheme& scheme = ColorScheme::light();
    auto* column = static_cast<QVBoxLayout*>(layout());
    if (!note.content.isEmpty()) {
        _markdown = new CommunityMarkdownView(note.content, { 15, 1.7, scheme.onSurface }, _state->container(), this);
        column->addWidget(_markdown);
    } else {
        // The hint about the collection needs both a package and at least one item. A package
        // without items gets the plain empty text, and so does a note with items that is not a
        // package, although its items are still listed below.
        const QString hint = note.isPackage() && !note.items.empty() ? kContentPackageHint : kContentEmpty;
        QLabel* empty = w::label(hint, AppTypography::Role::BodyMedium, scheme.outline, this, true);
        empty->setObjectName(QStringLiteral("noteContentEmpty"));
        column->addWidget(empty);
    }
    // Without items there is no heading and no add button either, so _add stays null and
    // refreshActions skips it.
    if (note.items.empty()) {
        return;
    }
    column->addWidget(w::divider(this));
    auto* title = new QHBoxLayout();
    title->setSpacing(6);
    title->addWidget(w::icon(w::kIconDocument, 18, scheme.onSurfaceVariant, this));
    // The count fills the %1 of the heading: three items give "合集目录 (3篇)".
    QLabel* heading
        = w::label(kContentToc.arg(note.items.size()), AppTypography::Role::TitleSmall, scheme.onSurface, this);
    heading->setObjectName(QStringLiteral("noteContentToc"));
    QFont font = heading->font();
    font.setBold(true);
    heading->setFont(font);
    title->addWidget(heading, 1);
    // The author is not offered the note for the library, so _add stays null here as well.
    if (!_state->isAuthor()) {
        _add = new LibraryAddButton(LibraryAddButton::Kind::ContentArea, this);
        connect(_add, &LibraryAddButton::clicked, _state, &NoteDetailState::addToLibrary);
        title->addWidget(_add);
    }
    column->addLayout(title);
    for (const NotePackageItem& item : note.items) {
        auto* entry = new NoteCollectionItem(_state, item, { 13, 1.6, CommunityStyle::kCardText }, 20, true, this);
        column->addWidget(entry);
        column->addWidget(w::divider(this));
        // Kept for refreshItems only; the entries belong to this widget as their parent.
        _items.push_back(entry);
    }
}

void NoteContentArea::setupLocked()
{
    const DiscussNote& note = _state->note();
    const ColorScheme& scheme = ColorScheme::light();
    auto* column = static_cast<QVBoxLayout*>(layout());
    if (!note.description.isEmpty()) {
        QLabel* description
            = w::label(note.description, AppTypography::Role::BodySmall, scheme.onSurfaceVariant, this, true);
        description->setObjectName(QStringLiteral("noteLockedDescription"));
        column->addWidget(description);
    }
    if (!note.items.empty()) {
        QLabel* heading = w::label(kContentTocLocked, AppTypography::Role::LabelMedium, scheme.outline, this);
        QFont font = heading->font();
        font.setWeight(QFont::DemiBold);
        heading->setFont(font);
        column->addWidget(heading);
        // Only the names are shown, each with a lock. These rows do not go into _items, so
        // refreshItems has nothing to do in the locked view.
        for (const NotePackageItem& item : note.items) {
            auto* row = new QHBoxLayout();
            row->setSpacing(6);
            row->addWidget(w::icon(w::kIconDocument, 16, scheme.outline, this));
            QLabel* name = w::label(item.docName, AppTypography::Role::BodyMedium, scheme.onSurfaceVariant, this);
            name->setObjectName(QStringLiteral("lockedItemName"));
            row->addWidget(name, 1);
            row->addWidget(w::icon(w::kIconLock, 16, scheme.outline, this));
            column->addLayout(row);
        }
    }
    // No button when there is nothing to buy: a price of 0 or less, a note already bought, or the
    // learner's own note. _purchase and its spinner then stay null together.
    if (note.price <= 0 || note.purchased || _state->isAuthor()) {
        return;
    }
    _purchase = new QPushButton(this);
    _purchase->setObjectName(QStringLiteral("notePurchaseButton"));
    setButtonVariant(_purchase, ButtonVariant::Filled);
    _purchase->setMinimumHeight(44);
    _purchase->setIconSize(QSize(18, 18));
    connect(_purchase, &QPushButton::clicked, _state, &NoteDetailState::purchase);
    // A child of the button that no layout manages: its place is set by hand in refreshActions, in
    // the button's own coordinates.
    _purchaseSpinner = new BusySpinner(16, 2, AppColors::color(ColorScheme::light().onPrimary), _purchase);
    _purchaseSpinner->setFixedSize(18, 18);
    _purchaseSpinner->hide();
    column->addSpacing(8);
    column->addWidget(_purchase);
}

void NoteContentArea::refreshItems()
{
    for (NoteCollectionItem* item : _items) {
        item->refresh();
    }
}

void NoteContentArea::refreshActions()
{
    // At most one of the two blocks applies, since _add is made only in the readable view and
    // _purchase only in the locked one.
    if (_add) {
        _add->setStatus(_state->addingToLibrary(), _state->addedToLibrary());
    }
    if (_purchase) {
        const bool member = _state->isMember();
        const bool busy = _state->purchasing();
        _purchase->setText(purchaseText(_state->note().price, member));
        // Someone who is not a member sees the button with the text about membership but cannot
        // press it. A member cannot press it again while a purchase runs.
        _purchase->setEnabled(member && !busy);
        // The icon gives way while busy, so that it does not show together with the spinner.
        _purchase->setIcon(busy ? QIcon()
                                : MaterialIcons::icon({ w::kIconCart, IconStyle::Filled },
                                    AppColors::color(ColorScheme::light().onPrimary)));
        _purchaseSpinner->setVisible(busy);
        // Centred by the minimum height, which does not depend on the layout having run: (44 - 18)
        // / 2 puts the spinner 13 from the top.
        _purchaseSpinner->move(16, (_purchase->minimumHeight() - _purchaseSpinner->height()) / 2);
    }
}

} // namespace kestrine
