/*
 * Builds the widgets from which the published-note page is put together: cards, the narrow
 * layout's head and two sidebars. The methods read the note through state at the moment they are
 * called and copy its title, tags and items into new widgets, so a changed note or changed rights
 * need the parts built again. What moves in between arrives by signal: the add buttons follow
 * NoteDetailState::actionsChanged and the collection entries follow itemsChanged. Clicks lead back
 * to the state or to the navigator of its page context. headingNav() may return null, and
 * leftSidebar() then leaves that part out.
 */
#include "features/community/presentation/detail/note_detail_sections.h"

#include "core/config/config_providers.h"
#include "core/config/service_image_url.h"
#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_colors.h"
#include "core/navigation/locations.h"
#include "core/navigation/navigator.h"
#include "core/providers/provider_container.h"
#include "core/text/text_util.h"
#include "features/community/domain/note_detail_rules.h"
#include "features/community/presentation/community_style.h"
#include "features/community/presentation/detail/library_add_button.h"
#include "features/community/presentation/detail/note_collection_item.h"
#include "features/community/presentation/detail/note_comments_column.h"
#include "features/community/presentation/detail/note_content_area.h"
#include "features/community/presentation/detail/note_detail_state.h"
#include "features/community/presentation/detail/note_detail_widgets.h"
#include "features/community/presentation/detail/note_paper_card.h"
#include "shared/images/image_providers.h"
#include "shared/images/network_image_loader.h"
#include "shared/images/network_image_view.h"
#include "shared/widgets/elided_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrine {

namespace {

namespace w = note_detail_widgets;

const QString kSectionsBack = QStringLiteral("返回讨论区");
const QString kSectionsEditCover = QStringLiteral("编辑封面");
const QString kSectionsPackage = QStringLiteral("合集");
const QString kSectionsHeadings = QStringLiteral("目录导航");
const QString kSectionsToc = QStringLiteral("合集目录 (%1篇)");
const QString kSectionsSources = QStringLiteral("资料来源");
const QString kSectionsNoSources = QStringLiteral("暂无关联来源");
const QString kSectionsBrowse = QStringLiteral("浏览笔记库 →");
const QString kSectionsContinue = QStringLiteral("继续学习");
const QString kSectionsBackArrow = QStringLiteral("← 返回讨论区");

// One card of the right sidebar. The texts are plain char literals, which rightSidebar() turns
// into QString with fromUtf8(). The icon serves twice: it goes to sidebarCard() with the title and
// is drawn at size 28 above the text.
struct NoteSidebarPlaceholder {
    char16_t icon;
    const char* title;
    const char* text;
};
// The order here is the order of the cards from top to bottom. rightSidebar() walks the whole
// array, so another card needs only another entry.
const NoteSidebarPlaceholder kSectionsPlaceholders[] = {
    { 0xe8e2, "生词清单", "展开合集条目后，\n生词将自动汇总至此" },
    { 0xe06f, "学习备注", "暂无批注" },
    { 0xe8ef, "相关笔记", "暂无相关推荐" },
    { 0xe226, "附件资料", "展开合集条目后，\n附件将自动汇总至此" },
};

// The one way back for backLink(), header() and the left sidebar's last card. The navigator is
// looked up at the click, not when the link is built, and without one the click does nothing.
void noteSectionsPop(NoteDetailState* state)
{
    if (Navigator* navigator = state->context().navigator) {
        navigator->pop();
    }
}

// Returns an empty box and hands out its layout through column, so the caller can go on filling
// it. The margins are zeroed because a Qt layout otherwise takes the style's defaults; callers
// that want an inset, such as header() and headingNav(), set their own afterwards.
QWidget* noteSectionsColumn(QWidget* parent, int spacing, QVBoxLayout** column)
{
    auto* box = new QWidget(parent);
    *column = new QVBoxLayout(box);
    (*column)->setContentsMargins(0, 0, 0, 0);
    (*column)->setSpacing(spacing);
    return box;
}

// A click only calls addToLibrary(); the button never changes its own look here. Its status comes
// from the state, so the import button and the collection button show the same progress whichever
// of them was pressed.
LibraryAddButton* noteSectionsAddButton(NoteDetailState* state, LibraryAddButton::Kind kind, QWidget* parent)
{
    auto* button = new LibraryAddButton(kind, parent);
    QObject::connect(button, &LibraryAddButton::clicked, state, &NoteDetailState::addToLibrary);
    auto sync = [state, button] { button->setStatus(state->addingToLibrary(), state->addedToLibrary()); };
    // The button is the connection's context object, so the connection ends with it. Without that,
    // sync would run on a deleted button, since it captures a bare pointer and the state can
    // outlive the widgets.
    QObject::connect(state, &NoteDetailState::actionsChanged, button, sync);
    // A button may be built while a copy is running or while the added mark still shows.
    // actionsChanged only comes with the next change, so the present status has to be fetched once
    // here.
    sync();
    return button;
}

// Works on a copy of the font, so a label changes only when the caller passes the result to
// setFont().
QFont noteSectionsBold(QFont font, QFont::Weight weight = QFont::Bold)
{
    font.setWeight(weight);
    return font;
}

} // namespace

QWidget* NoteDetailSections::backLink(QWidget* parent) const
{
    QPushButton* link
        = w::linkButton(kSectionsBack, ColorScheme::light().onSurfaceVariant, AppTypography::Role::LabelLarge, parent);
    link->setObjectName(QStringLiteral("noteBackLink"));
    link->setIcon(MaterialIcons::icon(
        { w::kIconBack, IconStyle::Filled }, AppColors::color(ColorScheme::light().onSurfaceVariant)));
    // Captures the state pointer by value rather than this: the NoteDetailSections value may be
    // gone by the time of the click, while the state, as context object, ends the connection when
    // it is deleted.
    QObject::connect(link, &QPushButton::clicked, state, [s = state] { noteSectionsPop(s); });
    return link;
}

// The picture view sits in a box that insets it by 16 pixels left and right, the same inset
// infoCard() uses, so the two line up when stacked.
QWidget* NoteDetailSections::cover(QWidget* parent) const
{
    const ColorScheme& scheme = ColorScheme::light();
    auto* view = new NetworkImageView(NetworkImageView::Shape::Rectangle, parent);
    view->setObjectName(QStringLiteral("noteCover"));
    view->setFixedHeight(200);
    view->setTopCornerRadius(16);
    // The placeholder is set in every case. It is what remains when the note has no cover or there
    // is no container to read the configuration and the image loader from.
    view->setPlaceholder(
        w::kIconBook, 40, AppColors::color(scheme.outlineVariant), AppColors::color(scheme.surfaceContainerLow));
    const DiscussNote& note = state->note();
    if (!note.coverImage.isEmpty() && state->container()) {
        view->setSource(resolveServiceImageUrl(state->container()->read(appConfigProvider), note.coverImage),
            state->container()->read(networkImageLoaderProvider));
        // Nested in the image branch, so an author whose note has no cover gets no label either.
        if (state->isAuthor()) {
            auto* label = new QWidget(view);
            label->setObjectName(QStringLiteral("noteEditCover"));
            label->setAttribute(Qt::WA_StyledBackground);
            // The colour is written with HexArgb because plain name() drops the alpha part, which
            // would turn a translucent ground opaque. The selector by object name keeps the rule
            // off the icon and the text inside the label.
            label->setStyleSheet(QStringLiteral("QWidget#noteEditCover { background: %1; border-radius: 12px; }")
                                     .arg(AppColors::color(CommunityStyle::kCoverLabelGround).name(QColor::HexArgb)));
            auto* row = new QHBoxLayout(label);
            row->setContentsMargins(8, 4, 10, 4);
            row->setSpacing(4);
            row->addWidget(w::icon(w::kIconEdit, 14, AppColors::kOnBarrier, label));
            row->addWidget(w::label(kSectionsEditCover, AppTypography::Role::LabelSmall, AppColors::kOnBarrier, label));
            auto* corner = new QVBoxLayout(view);
            corner->setContentsMargins(12, 12, 12, 12);
            corner->addWidget(label, 0, Qt::AlignTop | Qt::AlignRight);
            corner->addStretch(1);
        }
    }
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(16, 0, 16, 0);
    // The view was created under parent; adding it to the layout moves it into box, which then
    // owns it.
    row->addWidget(view);
    return box;
}

QWidget* NoteDetailSections::infoCard(QWidget* parent) const
{
    const ColorScheme& scheme = ColorScheme::light();
    const DiscussNote& note = state->note();
    auto* outer = new QWidget(parent);
    auto* margin = new QHBoxLayout(outer);
    margin->setContentsMargins(16, 0, 16, 0);
    QFrame* card = w::shadowCard(outer, 0);
    // Only the bottom corners are rounded. The cover rounds its top corners by the same 16 pixels,
    // so with the cover above it the pair has the outline of a single card.
    card->setStyleSheet(QStringLiteral("QFrame#noteDetailCard { background: %1; border-bottom-left-radius: 16px; "
                                       "border-bottom-right-radius: 16px; }")
                            .arg(AppColors::color(scheme.surface).name()));
    margin->addWidget(card);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    auto* top = new QHBoxLayout();
    auto* left = new QVBoxLayout();
    left->setSpacing(8);
    auto* titleRow = new QHBoxLayout();
    QLabel* title = w::label(note.title, AppTypography::Role::HeadlineSmall, scheme.onSurface, card, true);
    title->setObjectName(QStringLiteral("noteTitle"));
    title->setFont(noteSectionsBold(title->font()));
    titleRow->addWidget(title);
    if (note.isPackage()) {
        QLabel* chip = w::label(kSectionsPackage, AppTypography::Role::LabelSmall, scheme.primary, card);
        chip->setStyleSheet(QStringLiteral("background: %1; border-radius: 6px; padding: 1px 6px;")
                                .arg(AppColors::color(scheme.primaryContainer).name()));
        titleRow->addWidget(chip, 0, Qt::AlignVCenter);
    }
    titleRow->addStretch(1);
    left->addLayout(titleRow);
    left->addWidget(w::authorLine(note, state->container(), card));
    // The stretch gives spare width to the title and author side, which keeps the price and the
    // button at the right edge.
    top->addLayout(left, 1);
    auto* right = new QHBoxLayout();
    right->setSpacing(8);
    right->addWidget(w::priceBadge(note.price, card), 0, Qt::AlignTop);
    // The author's own note gets no import button; collectionToc() makes the same exception for
    // its button.
    if (!state->isAuthor()) {
        LibraryAddButton* import = noteSectionsAddButton(state, LibraryAddButton::Kind::Import, card);
        import->setObjectName(QStringLiteral("noteImportButton"));
        right->addWidget(import, 0, Qt::AlignTop);
    }
    top->addLayout(right);
    column->addLayout(top);
    // tagChips() may return null, and then no row is added. Adding nothing also avoids a stray
    // 10-pixel gap from the column's spacing.
    if (QWidget* tags = w::tagChips(note.tags, card)) {
        column->addWidget(tags);
    }
    if (!note.description.isEmpty()) {
        QLabel* description
            = w::label(note.description, AppTypography::Role::BodyMedium, scheme.onSurfaceVariant, card, true);
        description->setObjectName(QStringLiteral("noteDescription"));
        column->addWidget(description);
    }
    return outer;
}

QWidget* NoteDetailSections::contentCard(QWidget* parent) const
{
    auto* outer = new QWidget(parent);
    auto* margin = new QVBoxLayout(outer);
    // No bottom margin: commentsCard() brings 16 pixels at its top, so the two cards stacked are
    // 16 pixels apart and not 32.
    margin->setContentsMargins(16, 16, 16, 0);
    margin->addWidget(new NotePaperCard(new NoteContentArea(state), outer));
    return outer;
}

QWidget* NoteDetailSections::commentsCard(QWidget* parent) const
{
    auto* outer = new QWidget(parent);
    auto* margin = new QVBoxLayout(outer);
    margin->setContentsMargins(16, 16, 16, 16);
    QFrame* card = w::shadowCard(outer, 16, false);
    auto* column = new QVBoxLayout(card);
    // The comments column fills the card to its edges; any inset has to come from the column
    // itself.
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new NoteCommentsColumn(comments, state, card));
    margin->addWidget(card);
    return outer;
}

QWidget* NoteDetailSections::header(QWidget* parent) const
{
    const ColorScheme& scheme = ColorScheme::light();
    const DiscussNote& note = state->note();
    QVBoxLayout* column = nullptr;
    QWidget* box = noteSectionsColumn(parent, 8, &column);
    box->setObjectName(QStringLiteral("noteHeader"));
    // Replaces the zero margins set by noteSectionsColumn(). The left inset is only 8 because the
    // back button stands there; the author row and the tags add another 8 and so start at 16.
    column->setContentsMargins(8, 8, 16, 0);
    auto* titleRow = new QHBoxLayout();
    auto* back = new QPushButton(box);
    back->setObjectName(QStringLiteral("noteHeaderBack"));
    back->setFlat(true);
    back->setIcon(MaterialIcons::icon({ w::kIconBack, IconStyle::Filled }, AppColors::color(scheme.onSurface)));
    back->setCursor(Qt::PointingHandCursor);
    QObject::connect(back, &QPushButton::clicked, state, [s = state] { noteSectionsPop(s); });
    titleRow->addWidget(back);
    // Kept to one line and elided, unlike the title of infoCard(), and given the stretch so that
    // it takes the width left beside the back button. Both titles carry the object name
    // "noteTitle".
    auto* title = new ElidedLabel(1, box);
    title->setObjectName(QStringLiteral("noteTitle"));
    title->setFont(noteSectionsBold(AppTypography::font(AppTypography::Role::TitleMedium)));
    title->setColor(AppColors::color(scheme.onSurface));
    title->setText(note.title);
    titleRow->addWidget(title, 1);
    column->addLayout(titleRow);
    auto* authorRow = new QHBoxLayout();
    authorRow->setContentsMargins(8, 0, 0, 0);
    authorRow->addWidget(w::authorLine(note, state->container(), box), 1);
    authorRow->addWidget(w::priceBadge(note.price, box));
    column->addLayout(authorRow);
    if (QWidget* tags = w::tagChips(note.tags, box)) {
        tags->setContentsMargins(8, 0, 0, 0);
        column->addWidget(tags);
    }
    column->addWidget(w::divider(box));
    return box;
}

QWidget* NoteDetailSections::headingNav(QWidget* parent) const
{
    // The right to view is checked before the content is read, so the headings of a locked note
    // never reach the page. Both null returns come before any widget is created, which leaves
    // nothing behind in parent.
    if (!state->canViewContent()) {
        return nullptr;
    }
    const std::vector<NoteHeading> headings = extractNoteHeadings(state->note().content);
    if (headings.empty()) {
        return nullptr;
    }
    const ColorScheme& scheme = ColorScheme::light();
    QVBoxLayout* column = nullptr;
    QWidget* list = noteSectionsColumn(parent, 0, &column);
    list->setObjectName(QStringLiteral("noteHeadings"));
    column->setContentsMargins(0, 0, 8, 8);
    for (const NoteHeading& heading : headings) {
        // Touch feedback only: the page has no way of bringing a heading into view.
        auto* entry = new QWidget(list);
        entry->setObjectName(QStringLiteral("noteHeadingRow"));
        entry->setAttribute(Qt::WA_StyledBackground);
        entry->setAttribute(Qt::WA_Hover);
        entry->setCursor(Qt::PointingHandCursor);
        entry->setStyleSheet(QStringLiteral("QWidget#noteHeadingRow:hover { background: %1; border-radius: 6px; }")
                                 .arg(AppColors::color(scheme.surfaceContainerHigh).name()));
        auto* row = new QHBoxLayout(entry);
        // Indents by level: level 1 starts at 12 * 1 + 8 = 20 pixels, level 2 at 32, level 3 at
        // 44.
        row->setContentsMargins(12 * heading.level + 8, 4, 0, 4);
        row->setSpacing(4);
        // Level 1 alone gets the icon and, below, the heavier weight; deeper levels are told apart
        // by their indent.
        if (heading.level == 1) {
            row->addWidget(w::icon(w::kIconTag, 12, scheme.outline, entry));
        }
        auto* text = new ElidedLabel(1, entry);
        text->setObjectName(QStringLiteral("noteHeadingEntry"));
        QFont font = AppTypography::font(AppTypography::Role::LabelMedium);
        font.setWeight(heading.level == 1 ? QFont::DemiBold : QFont::Normal);
        text->setFont(font);
        text->setColor(AppColors::color(scheme.onSurfaceVariant));
        text->setText(heading.text);
        row->addWidget(text, 1);
        column->addWidget(entry);
    }
    return w::sidebarCard(w::kIconList, kSectionsHeadings, list, parent, 0);
}

// Expects a note with items; leftSidebar() checks that it is a package and not empty before
// calling.
QWidget* NoteDetailSections::collectionToc(QWidget* parent) const
{
    const DiscussNote& note = state->note();
    QVBoxLayout* column = nullptr;
    QWidget* list = noteSectionsColumn(parent, 0, &column);
    column->setContentsMargins(8, 0, 8, 8);
    // Fixed for the entries at this moment. A purchase that unlocks the note reaches them only
    // when the table of contents is built again.
    const bool opens = state->canViewContent();
    for (const NotePackageItem& item : note.items) {
        auto* entry = new NoteCollectionItem(state, item, { 12, 1.6, CommunityStyle::kCardText }, 0, opens, list);
        // With the entry as receiver the connection ends when the entry is deleted, so rebuilding
        // the sidebar leaves no stale refresh() calls on the longer-lived state.
        QObject::connect(state, &NoteDetailState::itemsChanged, entry, &NoteCollectionItem::refresh);
        column->addWidget(entry);
    }
    QWidget* trailing = nullptr;
    if (!state->isAuthor()) {
        trailing = noteSectionsAddButton(state, LibraryAddButton::Kind::Collection, parent);
    }
    // The number comes from the list itself: three items give "合集目录 (3篇)". trailing stays null for
    // the author.
    QWidget* card = w::sidebarCard(w::kIconDocument, kSectionsToc.arg(note.items.size()), list, parent, 0, trailing);
    card->setProperty("collectionToc", true);
    return card;
}

// Stacks up to four cards: headings, table of contents, sources and the way back. The first two
// depend on the note; the last two are always there. The items of a package appear twice, as
// collection entries and again as source links.
QWidget* NoteDetailSections::leftSidebar(QWidget* parent) const
{
    const ColorScheme& scheme = ColorScheme::light();
    const DiscussNote& note = state->note();
    QVBoxLayout* column = nullptr;
    QWidget* box = noteSectionsColumn(parent, 12, &column);
    if (QWidget* headings = headingNav(box)) {
        column->addWidget(headings);
    }
    if (note.isPackage() && !note.items.empty()) {
        column->addWidget(collectionToc(box));
    }
    QVBoxLayout* sources = nullptr;
    QWidget* sourceList = noteSectionsColumn(box, 4, &sources);
    Navigator* navigator = state->context().navigator;
    if (note.items.empty()) {
        sources->addWidget(w::label(kSectionsNoSources, AppTypography::Role::LabelMedium, scheme.outline, sourceList));
    }
    for (const NotePackageItem& item : note.items) {
        // A button reads "&" as the mark of a shortcut letter, so a document called "A&B" would
        // lose its ampersand without the escaping.
        QPushButton* link = w::linkButton(text::escapeMnemonics(item.docName), scheme.onSurfaceVariant,
            AppTypography::Role::LabelMedium, sourceList, true);
        // The document id is copied into the lambda, because item refers into the note, which a
        // reload replaces while the link may still be on show. The navigator is the one found at
        // building time.
        QObject::connect(link, &QPushButton::clicked, sourceList, [navigator, id = item.libraryDocId] {
            if (navigator) {
                navigator->push(locations::noteEditor(id));
            }
        });
        sources->addWidget(link);
    }
    QPushButton* browse = w::linkButton(kSectionsBrowse, scheme.primary, AppTypography::Role::LabelMedium, sourceList);
    QObject::connect(browse, &QPushButton::clicked, sourceList, [navigator] {
        if (navigator) {
            navigator->go(locations::notes());
        }
    });
    sources->addWidget(browse);
    column->addWidget(w::sidebarCard(w::kIconBook, kSectionsSources, sourceList, box));
    QPushButton* back = w::linkButton(kSectionsBackArrow, scheme.primary, AppTypography::Role::LabelMedium, box);
    QObject::connect(back, &QPushButton::clicked, state, [s = state] { noteSectionsPop(s); });
    column->addWidget(w::sidebarCard(w::kIconSchool, kSectionsContinue, back, box));
    // Takes up the leftover height so that the cards stay at the top at their own size.
    column->addStretch(1);
    return box;
}

// Uses neither state nor comments: the cards come from kSectionsPlaceholders alone and look the
// same for every note.
QWidget* NoteDetailSections::rightSidebar(QWidget* parent) const
{
    const ColorScheme& scheme = ColorScheme::light();
    QVBoxLayout* column = nullptr;
    QWidget* box = noteSectionsColumn(parent, 12, &column);
    for (const NoteSidebarPlaceholder& placeholder : kSectionsPlaceholders) {
        QVBoxLayout* inner = nullptr;
        QWidget* content = noteSectionsColumn(box, 6, &inner);
        inner->addWidget(w::icon(placeholder.icon, 28, scheme.outlineVariant, content), 0, Qt::AlignHCenter);
        QLabel* text
            = w::label(QString::fromUtf8(placeholder.text), AppTypography::Role::LabelSmall, scheme.outline, content);
        text->setAlignment(Qt::AlignCenter);
        inner->addWidget(text);
        column->addWidget(w::sidebarCard(placeholder.icon, QString::fromUtf8(placeholder.title), content, box));
    }
    column->addStretch(1);
    return box;
}

} // namespace kestrine
