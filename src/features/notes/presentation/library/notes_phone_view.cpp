/*
 * Shows the library page on a phone as three stacked screens: folder list, note list and reader.
 * Taps and buttons write to the shared page state or call its operations, and do not touch the
 * screens themselves. The state's changed signal and the provider watch both schedule rebuild,
 * which picks the screen, reads the data it needs and fills its widgets. The right panel is the
 * exception: it opens directly as a sheet over the view.
 */
#include "features/notes/presentation/library/notes_phone_view.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/widgets/fill_background.h"
#include "core/providers/clock_provider.h"
#include "features/notes/notes_providers.h"
#include "features/notes/presentation/column/notes_editor_column.h"
#include "features/notes/presentation/library/notes_empty_state.h"
#include "features/notes/presentation/library/notes_library_operations.h"
#include "features/notes/presentation/library/notes_library_page_state.h"
#include "features/notes/presentation/library/notes_library_style.h"
#include "features/notes/presentation/library/notes_panel_sheet.h"
#include "features/notes/presentation/library/notes_phone_rows.h"
#include "features/notes/presentation/library/notes_phone_tab_bar.h"
#include "features/notes/presentation/library/notes_right_panel.h"
#include "features/notes/presentation/library/notes_row_list.h"
#include "features/notes/presentation/library/notes_row_menu.h"
#include "shared/widgets/elided_label.h"
#include "shared/widgets/icon_button.h"

#include <QEasingCurve>

#include <QLineEdit>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <array>

namespace kestrine {

namespace {

namespace style = notes_library_style;
using View = NotesLibraryPageState::MobileView;

const QString kPhoneAllNotes = QStringLiteral("全部笔记");
const QString kPhoneNewFolder = QStringLiteral("新建文件夹");
const QString kPhoneNewNote = QStringLiteral("新建笔记");
const QString kPhoneSearchHint = QStringLiteral("搜索笔记...");
const QString kPhoneNoFolders = QStringLiteral("暂无文件夹");
const QString kPhoneNoNotes = QStringLiteral("暂无笔记");
const QString kPhonePickNote = QStringLiteral("请选择一个笔记");
const QString kPhoneBackToList = QStringLiteral("返回列表");
const QString kPhoneNoteTitle = QStringLiteral("笔记");
const QString kPhoneFolderMenu = QStringLiteral("目录操作");
const QString kPhoneAddSubFolder = QStringLiteral("新增子目录");
const QString kPhoneRename = QStringLiteral("重命名");
const QString kPhoneDeleteFolder = QStringLiteral("删除文件夹");
const QString kPhoneDecrypt = QStringLiteral("解除锁定");
const QString kPhoneEncrypt = QStringLiteral("加密文章");
const QString kPhoneDelete = QStringLiteral("删除");
const QString kPhoneBack = QStringLiteral("返回");
constexpr int kPhoneScrollTopMs = 300;

// A header bar: the title between optional buttons, a rule under it. The title keeps to one line
// and ends in an ellipsis, so a long one never widens the view.
QHBoxLayout* phoneHeader(QVBoxLayout* column, ElidedLabel** title, int titleSize)
{
    // The column must already belong to a widget, which becomes the parent of the bar and the
    // rule.
    auto* bar = new QWidget(column->parentWidget());
    bar->setObjectName(QStringLiteral("notesPhoneHeader"));
    bar->setFixedHeight(56);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 8, 0);
    *title = new ElidedLabel(1, bar);
    QFont font = (*title)->font();
    font.setPixelSize(titleSize);
    font.setWeight(QFont::DemiBold);
    (*title)->setFont(font);
    column->addWidget(bar);
    auto* rule = new QWidget(column->parentWidget());
    rule->setFixedHeight(1);
    fillBackground(rule, AppColors::color(style::kDivider));
    column->addWidget(rule);
    // The title is created but not yet in the row: the caller adds it between its own buttons, and
    // reaches the bar as the title's parent.
    return row;
}

} // namespace

NotesPhoneView::NotesPhoneView(NotesLibraryPageState* state, QWidget* parent)
    : QWidget(parent)
    , _state(state)
    , _screens(new QStackedWidget(this))
    , _watch(state->context().container, [this] { _rebuildCall.schedule(); })
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_screens);
    // The order must match the integer values of View, because rebuild and screen() use them as
    // stack indexes.
    _screens->addWidget(buildFolderScreen());
    _screens->addWidget(buildNoteScreen());
    _screens->addWidget(buildReaderScreen());
    // The lambdas below keep this pointer, so the page's operations object must stay the same one
    // for as long as the view lives.
    NotesLibraryOperations* ops = state->operations();
    // The lists raise the view's own signals, and the view connects these to the operations here.
    // A drop thus passes through one place, whichever list it came from.
    connect(this, &NotesPhoneView::moveRequested, this,
        [ops](const QString& id, const QString&, qint64 folderId) { ops->onMoveDoc(id, folderId); });
    connect(this, &NotesPhoneView::reorderRequested, this,
        [ops](qint64 dragged, qint64 target) { ops->onReorderFolder(dragged, target); });
    connect(this, &NotesPhoneView::deleteBookRequested, this,
        [ops](qint64 bookId, const QString& title) { ops->onDeleteBook(bookId, title); });
    // Changes of the state only schedule a rebuild, so a handler that is still using a row or a
    // widget finishes first.
    connect(state, &NotesLibraryPageState::changed, this, [this] { _rebuildCall.schedule(); });
    connect(state, &NotesLibraryPageState::resurfaced, this, &NotesPhoneView::scrollFoldersToTop);
    // The first fill runs directly, so the screens have content when the constructor returns.
    rebuild();
}

NotesPhoneView::~NotesPhoneView() = default;

NotesRowList* NotesPhoneView::makeList(QWidget* parent)
{
    // Without a container the clock stays null and is handed to the list that way.
    std::shared_ptr<Clock> clock;
    if (ProviderContainer* container = _state->context().container) {
        clock = container->read(clockProvider);
    }
    auto* list = new NotesRowList(clock, true, parent);
    list->setButtonToolTip(NotesRow::Kind::Folder, NotesRow::Button::Menu, kPhoneFolderMenu);
    connect(list, &NotesRowList::noteDropped, this, &NotesPhoneView::moveRequested);
    connect(list, &NotesRowList::folderDropped, this, &NotesPhoneView::reorderRequested);
    connect(list, &NotesRowList::dragFinished, this, &NotesPhoneView::dragFinished);
    // One handler serves both lists. The row number means nothing without its list, so the list is
    // passed along.
    connect(list, &NotesRowList::rowButtonPressed, this,
        [this, list](int row, NotesRow::Button button, QPoint at) { pressButton(list, row, int(button), at); });
    return list;
}

QWidget* NotesPhoneView::buildFolderScreen()
{
    auto* screen = new QWidget(_screens);
    auto* column = new QVBoxLayout(screen);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    ElidedLabel* title = nullptr;
    QHBoxLayout* header = phoneHeader(column, &title, 18);
    title->setText(kPhoneAllNotes);
    header->addWidget(title, 1, Qt::AlignVCenter);
    auto* addFolder = iconButton(style::kIconCreateFolder, kPhoneNewFolder, title->parentWidget());
    auto* addNote = iconButton(style::kIconNoteAdd, kPhoneNewNote, title->parentWidget());
    header->addWidget(addFolder);
    header->addWidget(addNote);
    NotesLibraryOperations* ops = _state->operations();
    // No folder id means the new folder gets no parent; the folder menu passes an id to create a
    // sub-folder.
    connect(addFolder, &QToolButton::clicked, this, [ops] { ops->createFolder(std::nullopt); });
    connect(addNote, &QToolButton::clicked, this, [ops] { ops->quickAdd(std::nullopt); });

    auto* search = new QLineEdit(screen);
    search->setPlaceholderText(kPhoneSearchHint);
    // The field lies within the folder list's scroll margin: its drags belong to the page.
    search->setAcceptDrops(false);
    search->addAction(
        MaterialIcons::icon({ icons::kSearch }, AppColors::color(style::kMutedText)), QLineEdit::LeadingPosition);
    auto* searchRow = new QVBoxLayout;
    searchRow->setContentsMargins(12, 8, 12, 8);
    searchRow->addWidget(search);
    column->addLayout(searchRow);

    // Page 0 is the list and page 1 the empty state; rebuild selects them by these numbers.
    _folderBody = new QStackedWidget(screen);
    _folderList = makeList(_folderBody);
    _folderList->setObjectName(QStringLiteral("mobileFoldersList"));
    connect(_folderList, &NotesRowList::rowTapped, this, &NotesPhoneView::tapFolderList);
    auto* empty = new NotesEmptyState(style::kIconFolder, 56, kPhoneNoFolders, 15, kPhoneNewFolder, _folderBody);
    connect(empty, &NotesEmptyState::actionPressed, this, [ops] { ops->createFolder(std::nullopt); });
    _folderBody->addWidget(_folderList);
    _folderBody->addWidget(empty);
    column->addWidget(_folderBody, 1);
    return screen;
}

QWidget* NotesPhoneView::buildNoteScreen()
{
    auto* screen = new QWidget(_screens);
    auto* column = new QVBoxLayout(screen);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QHBoxLayout* header = phoneHeader(column, &_noteTitle, 17);
    auto* back = iconButton(icons::kArrowBack, kPhoneBack, _noteTitle->parentWidget());
    auto* add = iconButton(icons::kAdd, kPhoneNewNote, _noteTitle->parentWidget());
    header->addWidget(back);
    header->addWidget(_noteTitle, 1, Qt::AlignVCenter);
    header->addWidget(add);
    // Back leads straight to the folder list, from a sub-folder too, as no trail of visited
    // folders is kept here.
    connect(back, &QToolButton::clicked, this, [this] { setView(int(View::Folders)); });
    // The selected folder is read at the click, not when the screen is built, because it changes
    // while the screen exists.
    connect(add, &QToolButton::clicked, this, [this] { _state->operations()->quickAdd(_state->_selectedFolderId); });

    // As on the folder screen, page 0 is the list and page 1 the empty state.
    _noteBody = new QStackedWidget(screen);
    _noteList = makeList(_noteBody);
    _noteList->setObjectName(QStringLiteral("mobileNoteList"));
    connect(_noteList, &NotesRowList::rowTapped, this, &NotesPhoneView::tapNoteList);
    auto* empty = new NotesEmptyState(icons::kDescription, 56, kPhoneNoNotes, 15, kPhoneNewNote, _noteBody);
    connect(empty, &NotesEmptyState::actionPressed, this,
        [this] { _state->operations()->quickAdd(_state->_selectedFolderId); });
    _noteBody->addWidget(_noteList);
    _noteBody->addWidget(empty);
    column->addWidget(_noteBody, 1);
    return screen;
}

QWidget* NotesPhoneView::buildReaderScreen()
{
    auto* screen = new QWidget(_screens);
    auto* column = new QVBoxLayout(screen);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QHBoxLayout* header = phoneHeader(column, &_readerTitle, 16);
    auto* back = iconButton(icons::kArrowBack, kPhoneBack, _readerTitle->parentWidget());
    auto* edit = iconButton(icons::kEdit, kPhoneRename, _readerTitle->parentWidget());
    auto* remove = iconButton(icons::kDelete, kPhoneDelete, _readerTitle->parentWidget());
    header->addWidget(back);
    header->addWidget(_readerTitle, 1, Qt::AlignVCenter);
    header->addWidget(edit);
    header->addWidget(remove);
    // Back leads to the note list, also for a note that was opened from the folder list.
    connect(back, &QToolButton::clicked, this, [this] { setView(int(View::Notes)); });
    connect(edit, &QToolButton::clicked, this, [this] { _state->operations()->showRenameMobileDocDialog(); });
    connect(remove, &QToolButton::clicked, this, [this] { _state->operations()->onDeleteMobileDoc(); });

    // The order is the reverse of the other two screens: page 0 is the empty state and page 1 the
    // content. rebuild depends on it.
    _readerBody = new QStackedWidget(screen);
    auto* empty = new NotesEmptyState(icons::kDescription, 56, kPhonePickNote, 15, kPhoneBackToList, _readerBody);
    connect(empty, &NotesEmptyState::actionPressed, this, [this] { setView(int(View::Notes)); });
    auto* content = new QWidget(_readerBody);
    auto* contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    contentColumn->setSpacing(0);
    contentColumn->addWidget(new NotesEditorColumn(_state, true, content), 1);
    _tabBar = new NotesPhoneTabBar(content);
    contentColumn->addWidget(_tabBar);
    connect(_tabBar, &NotesPhoneTabBar::tabPressed, this, &NotesPhoneView::showRightPanel);
    _readerBody->addWidget(empty);
    _readerBody->addWidget(content);
    column->addWidget(_readerBody, 1);
    return screen;
}

std::vector<QAbstractScrollArea*> NotesPhoneView::scrollTargets() const
{
    return { _folderList, _noteList };
}

NotesPanelSheet* NotesPhoneView::sheet() const
{
    return _sheet;
}

QWidget* NotesPhoneView::currentScreen() const
{
    return _screens->currentWidget();
}

QWidget* NotesPhoneView::screen(int view) const
{
    // Gives null for a number that is no page of the stack.
    return _screens->widget(view);
}

void NotesPhoneView::setView(int view)
{
    // The stack is not switched here. rebuild does that from the state, so the screen shown and
    // the stored view cannot drift apart by this path.
    _state->update([&] { _state->_mobileView = View(view); });
}

// Brings the screens in line with the page state. Reads go through the watch, so data that arrives
// later schedules another pass, and lists still loading are simply shown as such in this one.
void NotesPhoneView::rebuild()
{
    ProviderContainer* container = _state->context().container;
    // Without a container there is nothing to read from, and the screens stay as they are.
    if (!container) {
        return;
    }
    const View view = _state->_mobileView;
    _screens->setCurrentIndex(int(view));
    const LearnerKey& learner = _state->learner();
    // Both list screens need the folders, the note screen for its sub-folders and its title.
    const auto folders = _watch.read(foldersProvider(learner), QStringLiteral("folders"));
    if (view == View::Folders) {
        const auto unfiled = _watch.read(unfiledArticlesProvider(learner), QStringLiteral("unfiled"));
        auto rows = NotesPhoneRows::folderList(folders, unfiled);
        // No rows means an empty library, which shows the empty state. A loading or failed list
        // does return a row and therefore stays on the list page.
        _folderBody->setCurrentIndex(rows ? 0 : 1);
        // The list is cleared as well when it is hidden, so no old rows remain in it.
        _folderList->setRows(rows ? std::move(*rows) : std::vector<NotesRow> {});
    } else if (view == View::Notes) {
        const std::optional<qint64> folderId = _state->_selectedFolderId;
        // The folder is part of the watch key, so folder 7 reads under "items:7" and the top under
        // "items:none", and two folders never share a key.
        const QString key = folderId ? QString::number(*folderId) : QStringLiteral("none");
        const auto items = _watch.read(libraryItemsProvider({ learner, folderId }), QStringLiteral("items:") + key);
        // Books are looked up for a folder only. At the top the value stays in its loading form,
        // which noteList takes as no known books.
        AsyncValue<std::vector<FolderBookEntry>> books = AsyncValue<std::vector<FolderBookEntry>>::loading();
        if (folderId) {
            books = _watch.read(folderBooksProvider({ learner, *folderId }), QStringLiteral("books:") + key);
        }
        auto rows = NotesPhoneRows::noteList(
            folderId, folders, items, books, _state->_mobileExpandedBookIds, [this, &learner](qint64 bookId) {
                return _watch.read(
                    bookChaptersProvider({ learner, bookId }), QStringLiteral("chapters:") + QString::number(bookId));
            });
        _noteTitle->setText(NotesPhoneRows::folderName(folderId, folders));
        _noteBody->setCurrentIndex(rows ? 0 : 1);
        _noteList->setRows(rows ? std::move(*rows) : std::vector<NotesRow> {});
    } else {
        _readerTitle->setText(_state->_selectedDocTitle.value_or(kPhoneNoteTitle));
        // The note id decides between the pages; a missing title alone merely gives the general
        // heading.
        _readerBody->setCurrentIndex(_state->_selectedDocId ? 1 : 0);
        // The counts start at zero and remain so for a note without an article, which leaves the
        // tabs without badges.
        std::array<int, 4> counts {};
        if (const std::optional<qint64> articleId = _state->_selectedArticleId) {
            const QString key = QString::number(*articleId);
            const auto annotations = _watch.read(articleAnnotationsProvider(*articleId), QStringLiteral("a:") + key);
            const auto words
                = _watch.read(articleVocabulariesProvider({ learner, *articleId }), QStringLiteral("v:") + key);
            const auto sentences
                = _watch.read(articleSentencesProvider({ learner, *articleId }), QStringLiteral("s:") + key);
            const auto attachments
                = _watch.read(articleAttachmentsProvider({ learner, *articleId }), QStringLiteral("f:") + key);
            // The order is that of the tabs. A list that is loading or failed counts as 0, so its
            // badge is absent until the data is there.
            counts = { annotations.isData() ? int(annotations.value().size()) : 0,
                words.isData() ? int(words.value().size()) : 0, sentences.isData() ? int(sentences.value().size()) : 0,
                attachments.isData() ? int(attachments.value().size()) : 0 };
        }
        _tabBar->setState(_state->_mobileBottomTab, counts);
    }
    // Comes after the last read of this pass, including the chapter reads made inside noteList.
    _watch.sweep();
}

void NotesPhoneView::openDoc(const QString& noteId, std::optional<qint64> articleId, const QString& title)
{
    // The note is selected before the view changes, so the reader finds its id, article and title
    // in the state.
    _state->onSelectDoc(noteId, articleId, title);
    setView(int(View::Reader));
}

void NotesPhoneView::tapFolderList(int index)
{
    // The row is copied because the state change below can lead to a refill that replaces the
    // rows. The index must be valid, as it is not checked.
    const NotesRow row = _folderList->rows()[size_t(index)];
    if (row.kind == NotesRow::Kind::Folder) {
        // Folder and view change in one update, so no listener sees the note list with the
        // previous folder.
        _state->update([&] {
            _state->_selectedFolderId = row.folderId;
            _state->_mobileView = View::Notes;
        });
    } else if (row.kind == NotesRow::Kind::Note) {
        openDoc(row.noteId, row.articleId, row.text);
    }
}

void NotesPhoneView::tapNoteList(int index)
{
    // Copied for the same reason as in tapFolderList.
    const NotesRow row = _noteList->rows()[size_t(index)];
    if (row.kind == NotesRow::Kind::SubFolder) {
        // The view stays on the note list; only the folder it shows changes.
        _state->update([&] { _state->_selectedFolderId = row.folderId; });
    } else if (row.kind == NotesRow::Kind::Book) {
        const qint64 bookId = row.articleId.value_or(0);
        _state->update([&] {
            // remove returns false when the id was not in the set, so the pair works as a toggle:
            // a tap on book 5 takes it out if it was expanded and puts it in if it was not.
            if (!_state->_mobileExpandedBookIds.remove(bookId)) {
                _state->_mobileExpandedBookIds.insert(bookId);
            }
        });
    } else if (row.kind == NotesRow::Kind::Note || row.kind == NotesRow::Kind::Chapter) {
        // A chapter opens like a note, with its own note id and article rather than those of the
        // book row.
        openDoc(row.noteId, row.articleId, row.text);
    }
}

void NotesPhoneView::pressButton(NotesRowList* list, int index, int button, QPoint globalPosition)
{
    // A copy again, since the actions below may replace the rows.
    const NotesRow row = list->rows()[size_t(index)];
    NotesLibraryOperations* ops = _state->operations();
    switch (NotesRow::Button(button)) {
    case NotesRow::Button::Open:
        // The tap handlers look the index up in their own list, not in `list`: Open must come from
        // the folder list and Expand from the note list.
        tapFolderList(index);
        break;
    case NotesRow::Button::Expand:
        tapNoteList(index);
        break;
    case NotesRow::Button::Delete:
        // A book row is deleted as the book it stands for, never as a note of the same id.
        emit deleteBookRequested(row.articleId.value_or(0), row.text);
        break;
    case NotesRow::Button::Menu:
        if (row.kind == NotesRow::Kind::Folder) {
            // The menu reports the key of the chosen entry, not its label, so labels can change
            // without touching the branches below. The folder id is copied into the callback,
            // which keeps the choice tied to this folder even if the rows are replaced while the
            // menu is open.
            popupNotesMenu(this,
                { { QStringLiteral("addSubFolder"), kPhoneAddSubFolder }, { QStringLiteral("addNote"), kPhoneNewNote },
                    { QStringLiteral("rename"), kPhoneRename }, { QStringLiteral("delete"), kPhoneDeleteFolder } },
                globalPosition, [ops, id = row.folderId](const QString& key) {
                    if (key == QStringLiteral("addSubFolder")) {
                        ops->createFolder(id);
                    } else if (key == QStringLiteral("addNote")) {
                        ops->quickAdd(id);
                    } else if (key == QStringLiteral("rename")) {
                        ops->renameFolder(id);
                    } else if (key == QStringLiteral("delete")) {
                        ops->onDeleteFolder(id);
                    }
                });
        } else {
            // Only the action that fits the note's present state is offered, so locking and
            // unlocking never appear together.
            const NotesMenuEntry lock = row.encrypted ? NotesMenuEntry { QStringLiteral("decrypt"), kPhoneDecrypt }
                                                      : NotesMenuEntry { QStringLiteral("encrypt"), kPhoneEncrypt };
            popupNotesMenu(this, { lock, { QStringLiteral("delete"), kPhoneDelete } }, globalPosition,
                [ops, id = row.noteId, title = row.text](const QString& key) {
                    if (key == QStringLiteral("decrypt")) {
                        ops->showDecryptDialog(id, title);
                    } else if (key == QStringLiteral("encrypt")) {
                        ops->showEncryptDialog(id, title);
                    } else if (key == QStringLiteral("delete")) {
                        ops->onDeleteDoc(id);
                    }
                });
        }
        break;
    default:
        break;
    }
}

void NotesPhoneView::showRightPanel(int index)
{
    // The tab is stored first, so the bar marks it as active even after the sheet has been closed
    // again.
    _state->update([&] { _state->_mobileBottomTab = index; });
    // Indexes follow the order of the tab bar; 0 and any number outside 1 to 3 open the
    // annotations.
    const NotesRightPanel::Tab tab = index == 1 ? NotesRightPanel::Tab::Vocabulary
        : index == 2                            ? NotesRightPanel::Tab::Sentence
        : index == 3                            ? NotesRightPanel::Tab::Attachment
                                                : NotesRightPanel::Tab::Annotation;
    // An open sheet is closed before another is made. Its deletion is deferred, so the old and the
    // new sheet exist side by side for a moment, the old one hidden.
    if (_sheet) {
        _sheet->close();
    }
    // The panel is created without a parent because the sheet adopts it, and is deleted together
    // with the sheet. It receives the note and article selected at this moment.
    auto* panel = new NotesRightPanel(_state->context(), _state->_selectedDocId, _state->_selectedArticleId, tab);
    _sheet = new NotesPanelSheet(panel, this);
    // Closing from within the panel is fine, because the sheet only hides itself at once and is
    // deleted later.
    connect(panel, &NotesRightPanel::closeRequested, _sheet.data(), &NotesPanelSheet::close);
    connect(panel, &NotesRightPanel::locateWordRequested, _state, &NotesLibraryPageState::onPanelLocateWord);
}

void NotesPhoneView::scrollFoldersToTop()
{
    // A hidden list is left where it is, so its scroll position is kept when another screen is in
    // front.
    if (!_folderList || !_folderList->isVisible()) {
        return;
    }
    auto* animation = new QPropertyAnimation(_folderList->verticalScrollBar(), "value", this);
    animation->setDuration(kPhoneScrollTopMs);
    // With no start value set, the animation begins at the current scroll position.
    animation->setEndValue(0);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    // The animation deletes itself at the end, so repeated calls do not pile up objects under the
    // view.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace kestrine
