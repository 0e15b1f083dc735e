/*
 * Collects picked files in a dialog and makes them attachments of one note, through local copies
 * or through the library service, with rows in the local database. notesShowAttachmentDialog
 * checks the note and opens the dialog; there chooseFiles adds to _files, refresh draws the rows
 * from it and attach does the work. The dialog can be destroyed while either coroutine waits, so
 * they take what they need into locals first and afterwards reach the dialog through a QPointer.
 * While _uploading is set, no second upload starts and no file can be removed.
 */
#include "features/notes/presentation/column/notes_attachments_dialog.h"

#include "core/design_system/icons/material_icons.h"
#include "core/errors/error_text.h"
#include "core/persistence/persistence_providers.h"
#include "core/persistence/tables/library_tables.h"
#include "core/persistence/tables/sync_tables.h"
#include "core/session/account_guard.h"
#include "core/session/file_dialog_providers.h"
#include "features/auth/auth_providers.h"
#include "features/notes/notes_providers.h"
#include "features/notes/presentation/column/notes_column_messages.h"
#include "features/notes/presentation/column/notes_column_style.h"
#include "features/notes/presentation/column/notes_column_widgets.h"
#include "features/notes/presentation/column/notes_picked_files.h"
#include "features/notes/presentation/library/notes_attachment_kinds.h"
#include "features/notes/presentation/library/notes_library_page_state.h"
#include "features/notes/presentation/notes_editor_view.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/overlay_host.h"
#include "shared/widgets/styled_label.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrine {

namespace {

namespace style = notes_column_style;

const QString kAttachTitle = QStringLiteral("上传附件");
const QString kAttachChoose = QStringLiteral("选择文件");
const QString kAttachCancel = QStringLiteral("取消");
const QString kAttachUpload = QStringLiteral("上传");
const QString kAttachRemove = QStringLiteral("移除");
const QString kAttachSaveLocal = QStringLiteral("请先保存文章到本地");
const QString kAttachSaveServer = QStringLiteral("请先保存文章到服务器");
const QString kAttachNoServerId = QStringLiteral("无法获取服务端文章ID");
const QString kAttachDone = QStringLiteral("已上传 %1 个附件");

} // namespace

NotesAttachmentsDialog::NotesAttachmentsDialog(
    NotesOpenNote* openNote, NotesColumnTarget target, bool local, QWidget* parent)
    : QWidget(parent)
    , _openNote(openNote)
    , _target(std::move(target))
    , _local(local)
{
    // Taken once at opening, so a later change of learner does not alter whose upload this is.
    // Without an open note the guard keeps its default, and attach ends before using it.
    if (openNote) {
        _learner = openNote->state()->learner().guard();
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(12);
    layout->addWidget(notesDialogTitle(kAttachTitle, this));
    _choose = notesDialogButton(kAttachChoose, 1, this);
    _choose->setObjectName(QStringLiteral("attachChoose"));
    _choose->setIcon(MaterialIcons::icon({ icons::kAdd, IconStyle::Filled }, QColor::fromRgba(style::kToolbarIcon)));
    connect(_choose, &QPushButton::clicked, this, [this] { chooseFiles(); });
    layout->addWidget(_choose, 0, Qt::AlignLeft);
    _list = new QWidget(this);
    _listLayout = new QVBoxLayout(_list);
    _listLayout->setContentsMargins(0, 0, 0, 0);
    _listLayout->setSpacing(4);
    layout->addWidget(_list);
    _error = notesLabel(QString(), 12, style::kErrorBar, QFont::Normal, this);
    _error->setObjectName(QStringLiteral("attachError"));
    _error->setWordWrap(true);
    _error->hide();
    layout->addWidget(_error);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    QPushButton* cancel = notesDialogButton(kAttachCancel, 2, this);
    _upload = notesDialogButton(kAttachUpload, 0, this);
    _upload->setObjectName(QStringLiteral("attachUpload"));
    // A child of the upload button, so it is drawn on top of it. The button's text is emptied
    // while the spinner shows.
    _spinner = new BusySpinner(16, 2, Qt::white, _upload);
    _spinner->hide();
    buttons->addWidget(cancel);
    buttons->addWidget(_upload);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, [this] { OverlayHost::close(this, false); });
    connect(_upload, &QPushButton::clicked, this, [this] { attach(); });
    refresh();
}

QSize NotesAttachmentsDialog::sizeHint() const
{
    return notesDialogSize(this, 400);
}

// Paths are appended without a check for duplicates, so a file picked twice is listed twice. A new
// choice also clears the error of the last attempt.
void NotesAttachmentsDialog::addFiles(const QStringList& paths)
{
    _files += paths;
    setError(std::nullopt);
    refresh();
}

void NotesAttachmentsDialog::removeFile(int index)
{
    if (!_uploading && index >= 0 && index < _files.size()) {
        _files.removeAt(index);
        refresh();
    }
}

// No value hides the label altogether. The dialog is laid out again because a wrapped message
// changes the height it needs.
void NotesAttachmentsDialog::setError(const std::optional<QString>& error)
{
    _error->setText(error.value_or(QString()));
    _error->setVisible(error.has_value());
    notesRelayoutDialog(this);
}

void NotesAttachmentsDialog::refresh()
{
    while (QLayoutItem* item = _listLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Hidden when empty, so the layout leaves no gap between the choose button and the error.
    _list->setVisible(!_files.isEmpty());
    // The rows are made anew on every call, so the index a remove button captures is the file's
    // current place: once the first of three files is gone, the other two are drawn again as 0 and
    // 1.
    for (int index = 0; index < _files.size(); ++index) {
        auto* row = new QWidget(_list);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        line->addWidget(iconLabel(icons::kInsertDriveFile, 18, style::kToolbarIcon, row));
        const QString name = notesPickedName(_files[index]);
        QLabel* label = notesLabel(QString(), 13, style::kAnalysisText, QFont::Normal, row);
        // Shortened to 200 px as measured in the label's own font; the tooltip keeps the full
        // name.
        label->setText(label->fontMetrics().elidedText(name, Qt::ElideRight, 200));
        label->setMinimumWidth(40);
        label->setToolTip(name);
        line->addWidget(label, 1);
        // The size is read from disk at each redraw, and a file that no longer exists counts as 0
        // bytes.
        line->addWidget(notesLabel(
            formatAttachmentSize(QFileInfo(_files[index]).size()), 12, style::kMutedText, QFont::Normal, row));
        QToolButton* remove = notesToolbarButton(icons::kClose, kAttachRemove, row);
        remove->setEnabled(!_uploading);
        connect(remove, &QToolButton::clicked, this, [this, index] { removeFile(index); });
        line->addWidget(remove);
        _listLayout->addWidget(row);
        // Shown now, so the dialog is fitted to the rows at once.
        row->setVisible(_list->isVisible());
    }
    _choose->setEnabled(!_uploading);
    _upload->setEnabled(!_uploading && !_files.isEmpty());
    _upload->setText(_uploading ? QString() : kAttachUpload);
    _spinner->setVisible(_uploading);
    // No layout holds the spinner, so it is centred by hand: in a button of 80 by 36 px it goes to
    // (80 - 16) / 2 = 32 and (36 - 16) / 2 = 10.
    _spinner->move((_upload->width() - 16) / 2, (_upload->height() - 16) / 2);
    notesRelayoutDialog(this);
}

// Ends quietly during an upload, or when there is no open note or container to get the file
// selector from.
QCoro::Task<> NotesAttachmentsDialog::chooseFiles()
{
    const QPointer<NotesAttachmentsDialog> self = this;
    NotesLibraryPageState* state = _openNote ? _openNote->state() : nullptr;
    const std::shared_ptr<platform::FileSelector> selector
        = state && state->context().container ? state->context().container->read(fileSelectorProvider) : nullptr;
    if (_uploading || !selector) {
        co_return;
    }
    platform::FileDialogOptions options;
    options.purpose = FileDialogPurpose::kNoteAttachments;
    auto picking = selector->openFiles(std::move(options));
    const QStringList paths = co_await std::move(picking);
    // The dialog may have closed while the picker was open. An empty result leaves the list and a
    // shown error as they were.
    if (self && !paths.isEmpty()) {
        self->addFiles(paths);
    }
}

// Stores the chosen files for the note fixed at opening. Success closes the dialog with true; a
// failure keeps it open with the files still listed, so the learner can try again.
QCoro::Task<> NotesAttachmentsDialog::attach()
{
    if (_uploading || _files.isEmpty()) {
        co_return;
    }
    const QPointer<NotesAttachmentsDialog> self = this;
    const NotesColumnTarget target = _target;
    const QStringList files = _files;
    const AccountGuard began = _learner;
    bool local = _local;
    NotesLibraryPageState* state = _openNote ? _openNote->state() : nullptr;
    const QPointer<ProviderContainer> container = state ? state->context().container : nullptr;
    // The page's host, not the dialog, carries the success message, because the dialog has been
    // closed by then.
    const QPointer<QWidget> anchor = state ? state->host() : nullptr;
    // Checked before _uploading is set, so leaving here does not lock the dialog.
    if (!container || !target.articleId) {
        co_return;
    }
    // Set before the first wait, so a second click during the upload returns at the top. The
    // refresh below then disables the buttons.
    _uploading = true;
    setError(std::nullopt);
    refresh();
    try {
        const std::shared_ptr<AppDatabase> db = container->read(appDatabaseProvider);
        std::optional<Article> row;
        std::optional<AccountGuard> guard;
        // A note opened as local skips the lookup. For others the row's owner decides, and the
        // note may still turn out to be kept locally.
        if (!local) {
            auto looking = db->selectFirst<ArticlesTable>({ .where = ArticlesTable::id == *target.articleId });
            row = co_await std::move(looking);
            if (!container) {
                co_return;
            }
            // The files belong to the note's account: uploaded at once with its token while it holds
            // the session, else kept here with the note, for that account's next push of it.
            guard = began.uploadsForRow(row ? row->userId : std::nullopt);
            local = !guard;
        }
        // An empty guard has set local by now, so the other branch can rely on guard having a
        // value.
        if (local) {
            auto opening = container->future(localNoteFileStoreInitProvider);
            const LocalNoteFileStore store = co_await std::move(opening);
            // Files go one by one: read, copy into the note's folder, then insert the row. A
            // failed copy therefore leaves no row behind, while files handled before it keep
            // theirs.
            for (const QString& path : files) {
                auto reading = notesReadPickedFile(path);
                const QByteArray bytes = co_await std::move(reading);
                const QString name = notesPickedName(path);
                auto saving = store.saveAttachment(target.noteId, name, bytes);
                co_await std::move(saving);
                // A row that conflicts with one already in the table is skipped without an error,
                // so it does not stop the remaining files.
                auto inserting = db->insert(AttachmentsCompanion::insert({ .fileName = name, .fileSize = bytes.size() },
                                                { .articleId = target.articleId,
                                                    .docId = std::optional<QString>(target.noteId),
                                                    .syncStatus = QStringLiteral("localOnly") }),
                    InsertMode::InsertOrIgnore);
                co_await std::move(inserting);
            }
        } else {
            // An article no longer in the table is treated like one without a service id.
            const std::optional<qint64> serviceId
                = row ? ArticleSideDataStore::articleServerId(*row) : std::optional<qint64>();
            // This exit does not pass through the catch block, so it has to reset _uploading
            // itself; otherwise the dialog would stay locked with its spinner on. Nothing has been
            // sent or stored yet.
            if (!serviceId) {
                if (self) {
                    self->_uploading = false;
                    self->setError(kAttachNoServerId);
                    self->refresh();
                }
                co_return;
            }
            std::vector<NamedFile> named;
            for (const QString& path : files) {
                auto reading = notesReadPickedFile(path);
                QByteArray bytes = co_await std::move(reading);
                const QString name = notesPickedName(path);
                // One entry is kept per name, at the place where the name first came up and with
                // the bytes read last. Picking x.pdf, b.png and another x.pdf sends two files:
                // x.pdf with the content of the third pick, then b.png.
                const auto same = std::find_if(
                    named.begin(), named.end(), [&name](const NamedFile& file) { return file.first == name; });
                if (same != named.end()) {
                    same->second = std::move(bytes);
                } else {
                    named.emplace_back(name, std::move(bytes));
                }
            }
            // The service is chosen by the guard obtained above, which ties the upload to the
            // account that the row check settled on.
            const std::shared_ptr<LibraryRemoteService> service = libraryServiceFor(*guard);
            auto uploading = service->uploadAttachments(*serviceId, named);
            const std::vector<std::optional<qint64>> ids = co_await std::move(uploading);
            // What the service gave is that account's: stored only while it holds the session.
            const std::shared_ptr<Executor> writes = guard->writesTo(db);
            // Ids belong to files by position, and the loop stops at the shorter list. With three
            // files and the ids 7, none and 9, the first and the third get rows; the second gets
            // none.
            for (size_t index = 0; index < named.size() && index < ids.size(); ++index) {
                if (!ids[index]) {
                    continue;
                }
                // The note's id too: the attachments tab lists a note's attachments by it.
                auto inserting
                    = writes->insert(AttachmentsCompanion::insert(
                                         { .fileName = named[index].first, .fileSize = named[index].second.size() },
                                         { .articleId = target.articleId,
                                             .docId = std::optional<QString>(target.noteId),
                                             .serverAttachmentId = ids[index],
                                             .syncStatus = QStringLiteral("synced") }),
                        InsertMode::InsertOrIgnore);
                co_await std::move(inserting);
            }
        }
        // Runs whether or not the dialog is still there, since the new rows concern the note's
        // attachment list and not this window.
        notesInvalidateAttachments(container, target);
        if (self) {
            OverlayHost::close(self, true);
            notes_messages::showSuccess(anchor, kAttachDone.arg(files.size()));
        }
    } catch (...) {
        // Some files may have been stored before the failure, so the list is refreshed here as
        // well.
        notesInvalidateAttachments(container, target);
        if (self) {
            // Unlocks the dialog. _files is left untouched, and refresh must follow the reset
            // because it derives the state of the buttons and the spinner from this flag.
            self->_uploading = false;
            self->setError(errorText(std::current_exception()));
            self->refresh();
        }
    }
}

QCoro::Task<> notesShowAttachmentDialog(QPointer<NotesOpenNote> openNote, QPointer<QWidget> anchor)
{
    // A copy of the current target is taken here and handed to the dialog, so opening another note
    // later does not redirect the files.
    const std::optional<NotesColumnTarget> target = openNote ? openNote->current() : std::nullopt;
    if (!target) {
        co_return;
    }
    NotesEditorView* editor = openNote->editor(*target);
    if (notesRefusesToolbarWrite(editor, anchor)) {
        co_return;
    }
    const bool local = editor->isLocal();
    // Both kinds of row need an article id, and a note that was not saved yet has none. The
    // message names the place to save to, depending on whether the note is local.
    if (!target->articleId) {
        notes_messages::showMessage(anchor, local ? kAttachSaveLocal : kAttachSaveServer);
        co_return;
    }
    OverlayHost* host = anchor ? OverlayHost::of(anchor) : nullptr;
    if (!host) {
        co_return;
    }
    // The dialog is created without a parent and handed to the host, which shows it.
    auto showing = host->showDialog(new NotesAttachmentsDialog(openNote, *target, local));
    co_await std::move(showing);
}

} // namespace kestrine
