/*
 * Flattens the folder tree and the unfiled notes into one list of rows, and turns the list's taps,
 * keys, menus and drops into signals. A change of the page state or of a watched provider
 * schedules a rebuild, which reads the providers again and replaces the rows as a whole. Row
 * indexes therefore hold only until the next rebuild, and the signals carry ids instead. The panel
 * changes neither selection nor expansion itself: it emits, and the new look arrives with the
 * rebuild after the page state has changed.
 */
#include "features/notes/presentation/library/notes_left_panel.h"

#include "core/design_system/icons/material_icons.h"
#include "core/providers/clock_provider.h"
#include "features/notes/notes_providers.h"
#include "features/notes/presentation/library/notes_library_page_state.h"
#include "features/notes/presentation/library/notes_library_style.h"
#include "features/notes/presentation/library/notes_phone_rows.h"
#include "features/notes/presentation/library/notes_row_list.h"
#include "features/notes/presentation/library/notes_row_menu.h"

#include <QAction>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrine {

namespace {

const QString kLeftPanelSearchHint = QStringLiteral("搜索笔记...");
const QString kLeftPanelFolders = QStringLiteral("文件夹");
const QString kLeftPanelUnfiled = QStringLiteral("未归类");
const QString kLeftPanelFoldersFailed = QStringLiteral("目录加载失败");
const QString kLeftPanelNoFolders = QStringLiteral("暂无文件夹");
const QString kLeftPanelLoadFailed = QStringLiteral("加载失败");
const QString kLeftPanelAddSubFolder = QStringLiteral("增加子目录");
const QString kLeftPanelAddFile = QStringLiteral("增加文件");
const QString kLeftPanelRename = QStringLiteral("重命名");
const QString kLeftPanelDeleteFolder = QStringLiteral("删除文件夹");
const QString kLeftPanelDecrypt = QStringLiteral("解除锁定");
const QString kLeftPanelEncrypt = QStringLiteral("加密文章");
const QString kLeftPanelDelete = QStringLiteral("删除");
const QString kLeftPanelDeleteBook = QStringLiteral("删除书籍");

constexpr int kLeftPanelIndentStep = 20;
constexpr int kLeftPanelFolderHoldMs = 500;
constexpr int kLeftPanelNoteHoldMs = 300;
constexpr int kLeftPanelEndSpace = 80;

NotesRow leftPanelMessage(const QString& text, int indent = 12)
{
    NotesRow row;
    row.kind = NotesRow::Kind::Message;
    row.text = text;
    row.indent = indent;
    return row;
}

NotesRow leftPanelProgress(int indent)
{
    NotesRow row;
    row.kind = NotesRow::Kind::Progress;
    row.indent = indent;
    return row;
}

// Makes the row of a note or of a book's chapter. A depth below 0 means a note outside every
// folder, with the fixed indent 16. Else the indent grows by 20 a level: a note in a top folder
// comes with depth 1 and gets (1 + 1) * 20 = 40, a chapter of a book there comes with depth 2 and
// gets 60.
NotesRow leftPanelNote(const LibraryItem& item, const QString& title, int depth, NotesRow::Kind kind,
    const std::optional<QString>& selectedDocId, qint64 folderId)
{
    NotesRow row;
    row.kind = kind;
    row.text = title;
    // The date alone, as the phone list shows it, not the raw time.
    row.detail = item.updatedAt.isEmpty() ? QString() : NotesPhoneRows::formatDate(item.updatedAt);
    row.indent = depth < 0 ? 16 : (depth + 1) * kLeftPanelIndentStep;
    row.noteId = item.id;
    row.articleId = item.articleId;
    row.encrypted = item.isEncrypted;
    row.selected = selectedDocId && *selectedDocId == item.id;
    row.folderId = folderId;
    row.holdMs = kLeftPanelNoteHoldMs;
    return row;
}

} // namespace

// The watch's callback uses _rebuildCall, which works because the header declares _rebuildCall
// before _watch: members are built in that order and destroyed in reverse. Moving the two
// declarations would let the callback reach a member that does not exist yet or any more.
NotesLeftPanel::NotesLeftPanel(NotesLibraryPageState* state, QWidget* parent)
    : QWidget(parent)
    , _state(state)
    , _watch(state->context().container, [this] { _rebuildCall.schedule(); })
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 0, 0);
    layout->setSpacing(6);
    _search = new QLineEdit(this);
    _search->setPlaceholderText(kLeftPanelSearchHint);
    _search->addAction(MaterialIcons::icon({ icons::kSearch }, AppColors::color(notes_library_style::kMutedText)),
        QLineEdit::LeadingPosition);
    _search->setClearButtonEnabled(true);
    // Drags over the panel belong to the page, which hands them to the folder rows.
    _search->setAcceptDrops(false);
    layout->addWidget(_search);
    // The search filters nothing yet: a change only reads the local note list again.
    connect(_search, &QLineEdit::textChanged, this, [this] {
        if (ProviderContainer* container = _state->context().container) {
            container->invalidate(localNotesProvider);
        }
    });

    // Stays null when the page has no provider container; the list is built all the same.
    std::shared_ptr<Clock> clock;
    if (ProviderContainer* container = state->context().container) {
        clock = container->read(clockProvider);
    }
    _list = new NotesRowList(clock, false, this);
    layout->addWidget(_list, 1);
    connect(_list, &NotesRowList::rowTapped, this, &NotesLeftPanel::tap);
    // The header only forward-declares NotesRow, so its nested Button type cannot be named there
    // and the button travels as an int.
    connect(_list, &NotesRowList::rowButtonPressed, this,
        [this](int row, NotesRow::Button button, QPoint) { pressButton(row, int(button)); });
    connect(_list, &NotesRowList::rowMenuRequested, this, &NotesLeftPanel::openMenu);
    connect(_list, &NotesRowList::expandKeyPressed, this, &NotesLeftPanel::expandKey);
    connect(_list, &NotesRowList::renameKeyPressed, this, &NotesLeftPanel::renameKey);
    connect(_list, &NotesRowList::deleteKeyPressed, this, &NotesLeftPanel::deleteKey);
    // Drops need nothing from the panel, so the list's signals are passed straight on with their
    // arguments.
    connect(_list, &NotesRowList::noteDropped, this, &NotesLeftPanel::moveRequested);
    connect(_list, &NotesRowList::folderDropped, this, &NotesLeftPanel::reorderRequested);
    connect(state, &NotesLibraryPageState::changed, this, [this] { _rebuildCall.schedule(); });
    // Called directly, so the list has its rows when the constructor ends instead of one
    // event-loop turn later.
    rebuild();
}

NotesLeftPanel::~NotesLeftPanel() = default;

// Builds the whole list in display order: the folders header, the folder tree or one message in
// its place, the unfiled notes, and the space at the end. Without a container it returns early and
// the list keeps the rows it had.
void NotesLeftPanel::rebuild()
{
    ProviderContainer* container = _state->context().container;
    if (!container) {
        return;
    }
    std::vector<NotesRow> rows;
    NotesRow header;
    header.kind = NotesRow::Kind::Header;
    header.text = kLeftPanelFolders;
    header.headerAdd = true;
    rows.push_back(header);

    const auto folders = _watch.read(foldersProvider(_state->learner()), QStringLiteral("folders"));
    // The order of the tests matters: a result with an error shows the message even if it also
    // holds an earlier value, and the progress row appears only while there is neither.
    if (folders.hasError()) {
        rows.push_back(leftPanelMessage(kLeftPanelFoldersFailed));
    } else if (!folders.hasValue()) {
        rows.push_back(leftPanelProgress(12));
    } else if (folders.value().empty()) {
        rows.push_back(leftPanelMessage(kLeftPanelNoFolders));
    } else {
        QHash<qint64, std::vector<FolderDTO>> children;
        for (const FolderDTO& folder : folders.value()) {
            // Groups the folders by parent in one pass, so that each level is a single lookup. A
            // folder without a parent goes under 0, the key the top level is asked for.
            children[folder.parentId.value_or(0)].push_back(folder);
        }
        QSet<qint64> seen;
        addFolderLevel(rows, children, 0, 0, seen);
    }

    const auto unfiled = _watch.read(unfiledArticlesProvider(_state->learner()), QStringLiteral("unfiled"));
    // This section is optional: while its notes are loading, have failed or are none, the header
    // is left out too, with no message.
    if (unfiled.isData() && !unfiled.value().empty()) {
        NotesRow gap;
        gap.kind = NotesRow::Kind::Gap;
        rows.push_back(gap);
        NotesRow unfiledHeader;
        unfiledHeader.kind = NotesRow::Kind::Header;
        unfiledHeader.text = kLeftPanelUnfiled;
        rows.push_back(unfiledHeader);
        for (const LibraryItem& item : unfiled.value()) {
            // Depth -1 selects the fixed indent, and folder id 0 stands for no folder.
            rows.push_back(leftPanelNote(item, item.name, -1, NotesRow::Kind::Note, _state->_selectedDocId, 0));
        }
    }
    NotesRow end;
    end.kind = NotesRow::Kind::Gap;
    // A gap has no text to indent; here the field carries the size of the space below the last
    // row.
    end.indent = kLeftPanelEndSpace;
    rows.push_back(end);
    // Has to follow the last read of this rebuild, including the reads made for expanded folders
    // and books in the recursion.
    _watch.sweep();
    _list->setRows(std::move(rows));
}

// Adds one level depth first: a folder's row is followed by its subfolders, then its books, then
// its notes, before the next folder of the level. Indents start at 8 and grow by 20, so a folder
// two levels down gets 8 + 2 * 20 = 48. The recursion ends at collapsed folders and at parents
// without children, for which the lookup gives an empty vector.
void NotesLeftPanel::addFolderLevel(std::vector<NotesRow>& rows, const QHash<qint64, std::vector<FolderDTO>>& children,
    qint64 parentId, int depth, QSet<qint64>& seen)
{
    std::vector<FolderDTO> level = children.value(parentId);
    // The sort works on this level's own copy. Being stable, it leaves folders with the same
    // sortOrder in the order the provider gave them.
    std::stable_sort(
        level.begin(), level.end(), [](const FolderDTO& a, const FolderDTO& b) { return a.sortOrder < b.sortOrder; });
    for (const FolderDTO& folder : level) {
        // A folder id gets one row at most: a duplicate is dropped, and links that lead back to a
        // folder already shown cannot make the recursion endless.
        if (seen.contains(folder.id)) {
            continue;
        }
        seen.insert(folder.id);
        NotesRow row;
        row.kind = NotesRow::Kind::Folder;
        row.text = folder.name;
        row.detail = QString::number(folder.itemCount);
        row.indent = 8 + depth * kLeftPanelIndentStep;
        row.folderId = folder.id;
        row.expanded = _state->_expandedFolderIds.contains(folder.id);
        row.selected = _state->_selectedFolderId == folder.id;
        row.holdMs = kLeftPanelFolderHoldMs;
        row.acceptsFolders = true;
        rows.push_back(row);
        // The contents of a collapsed folder are not read at all, so its items and books are asked
        // for when it is first expanded.
        if (row.expanded) {
            addFolderLevel(rows, children, folder.id, depth + 1, seen);
            addFolderContents(rows, folder.id, depth + 1);
        }
    }
}

// Adds the books of an expanded folder, each with its chapters if expanded, and then the remaining
// notes. The items decide whether anything is shown: while they are loading or after they failed,
// one row stands for the whole folder and the books wait too.
void NotesLeftPanel::addFolderContents(std::vector<NotesRow>& rows, qint64 folderId, int depth)
{
    // The folder id makes the watch keys differ between folders that are expanded at the same
    // time; the prefix tells a folder's items from its books.
    const QString key = QString::number(folderId);
    const auto items
        = _watch.read(libraryItemsProvider({ _state->learner(), folderId }), QStringLiteral("items:") + key);
    const auto books
        = _watch.read(folderBooksProvider({ _state->learner(), folderId }), QStringLiteral("books:") + key);
    // The fixed 40 is the indent of a note in a top folder, (1 + 1) * 20; it does not follow the
    // depth.
    if (items.hasError()) {
        rows.push_back(leftPanelMessage(kLeftPanelLoadFailed, 40));
        return;
    }
    if (!items.hasValue()) {
        rows.push_back(leftPanelProgress(40));
        return;
    }
    QSet<qint64> bookIds;
    // Books that are loading or have failed add neither rows nor a message, and the notes below
    // are listed regardless.
    if (books.isData()) {
        for (const FolderBookEntry& book : books.value()) {
            bookIds.insert(book.articleId);
            NotesRow row;
            row.kind = NotesRow::Kind::Book;
            row.text = book.title;
            row.detail = QString::number(book.chapterCount);
            row.indent = (depth + 1) * kLeftPanelIndentStep;
            row.articleId = book.articleId;
            row.folderId = folderId;
            row.expanded = _state->_expandedBookIds.contains(book.articleId);
            rows.push_back(row);
            // Chapters are read for expanded books only.
            if (!row.expanded) {
                continue;
            }
            const auto chapters = _watch.read(bookChaptersProvider({ _state->learner(), book.articleId }),
                QStringLiteral("chapters:") + QString::number(book.articleId));
            // Progress shows for the first load only: a reload that still has a value keeps its
            // chapters on screen. A failed load leaves the book row with nothing under it.
            if (chapters.isLoading() && !chapters.hasValue()) {
                rows.push_back(leftPanelProgress(60));
            } else if (chapters.hasValue() && !chapters.hasError()) {
                for (const LibraryItem& chapter : chapters.value()) {
                    rows.push_back(leftPanelNote(
                        chapter, chapter.name, depth + 1, NotesRow::Kind::Chapter, _state->_selectedDocId, folderId));
                }
            }
        }
    }
    for (const LibraryItem& item : items.value()) {
        // Items without a name get no row. An item whose article is one of the books above is
        // skipped, or the book would appear a second time as a plain note.
        if (item.name.isEmpty() || (item.articleId && bookIds.contains(*item.articleId))) {
            continue;
        }
        rows.push_back(leftPanelNote(item, item.name, depth, NotesRow::Kind::Note, _state->_selectedDocId, folderId));
    }
}

// Maps a row to the signal of its kind; headers, gaps, messages and progress rows do nothing. The
// index must be that of a current row, as nothing here checks it. expandKey() comes through here
// too, so the keyboard and the pointer ask the page for the same thing.
void NotesLeftPanel::tap(int index)
{
    // A copy, so the row stays valid if a handler of the signal gets the rows rebuilt.
    const NotesRow row = _list->rows()[size_t(index)];
    switch (row.kind) {
    case NotesRow::Kind::Folder:
        emit folderTapped(row.folderId);
        break;
    case NotesRow::Kind::Book:
        emit bookTapped(row.articleId.value_or(0));
        break;
    case NotesRow::Kind::Note:
    case NotesRow::Kind::Chapter:
        emit docChosen(row.noteId, row.articleId.value_or(0), row.text);
        break;
    default:
        break;
    }
}

void NotesLeftPanel::pressButton(int index, int button)
{
    // The one header with a "+" is the folders header.
    if (NotesRow::Button(button) == NotesRow::Button::HeaderAdd && _list->rows()[size_t(index)].headerAdd) {
        emit createFolderRequested();
    }
}

// Offers the actions that fit the row's kind; other rows open no menu. The callbacks capture the
// id and title by value and not the index, since the rows can be replaced before an entry is
// chosen.
void NotesLeftPanel::openMenu(int index, QPoint globalPosition)
{
    const NotesRow row = _list->rows()[size_t(index)];
    if (row.kind == NotesRow::Kind::Folder) {
        popupNotesMenu(this,
            { { QStringLiteral("addSubFolder"), kLeftPanelAddSubFolder },
                { QStringLiteral("addFile"), kLeftPanelAddFile }, { QStringLiteral("rename"), kLeftPanelRename },
                { QStringLiteral("delete"), kLeftPanelDeleteFolder, true } },
            globalPosition, [this, id = row.folderId](const QString& key) {
                if (key == QStringLiteral("addSubFolder")) {
                    emit addSubFolderRequested(id);
                } else if (key == QStringLiteral("addFile")) {
                    emit addFileRequested(id);
                } else if (key == QStringLiteral("rename")) {
                    emit renameFolderRequested(id);
                } else if (key == QStringLiteral("delete")) {
                    emit deleteFolderRequested(id);
                }
            });
    } else if (row.kind == NotesRow::Kind::Note || row.kind == NotesRow::Kind::Chapter) {
        // One entry, chosen by the note's present state: a note is offered either the lock or the
        // unlock, never both.
        const NotesMenuEntry lock = row.encrypted ? NotesMenuEntry { QStringLiteral("decrypt"), kLeftPanelDecrypt }
                                                  : NotesMenuEntry { QStringLiteral("encrypt"), kLeftPanelEncrypt };
        popupNotesMenu(this, { lock, { QStringLiteral("delete"), kLeftPanelDelete, true } }, globalPosition,
            [this, id = row.noteId, title = row.text](const QString& key) {
                if (key == QStringLiteral("decrypt")) {
                    emit decryptRequested(id, title);
                } else if (key == QStringLiteral("encrypt")) {
                    emit encryptRequested(id, title);
                } else if (key == QStringLiteral("delete")) {
                    emit deleteDocRequested(id);
                }
            });
    } else if (row.kind == NotesRow::Kind::Book) {
        // With a single entry there is no key to tell apart, so the callback ignores it.
        popupNotesMenu(this, { { QStringLiteral("deleteBook"), kLeftPanelDeleteBook, true } }, globalPosition,
            [this, id = row.articleId.value_or(0), title = row.text](
                const QString&) { emit deleteBookRequested(id, title); });
    }
}

// Sends a tap only when the row is not in the wanted state yet: the expand key on an open folder
// does nothing, where a tap would ask the page for a change.
void NotesLeftPanel::expandKey(int index, bool expand)
{
    const NotesRow& row = _list->rows()[size_t(index)];
    if ((row.kind == NotesRow::Kind::Folder || row.kind == NotesRow::Kind::Book) && row.expanded != expand) {
        tap(index);
    }
}

// Folders are the one kind that can be renamed from here; the key is ignored on other rows.
void NotesLeftPanel::renameKey(int index)
{
    const NotesRow& row = _list->rows()[size_t(index)];
    if (row.kind == NotesRow::Kind::Folder) {
        emit renameFolderRequested(row.folderId);
    }
}

// Emits the same requests as the delete entries of the menu. Nothing is removed here, so any
// question to the learner is up to the receiver.
void NotesLeftPanel::deleteKey(int index)
{
    const NotesRow row = _list->rows()[size_t(index)];
    if (row.kind == NotesRow::Kind::Folder) {
        emit deleteFolderRequested(row.folderId);
    } else if (row.kind == NotesRow::Kind::Book) {
        emit deleteBookRequested(row.articleId.value_or(0), row.text);
    } else if (row.kind == NotesRow::Kind::Note || row.kind == NotesRow::Kind::Chapter) {
        emit deleteDocRequested(row.noteId);
    }
}

} // namespace kestrine
