/*
 * Shows the import dialog and appends the text of a file or web page to the end of the note it was
 * opened on. The user's choices live in a few fields, and refresh derives the look of the widgets
 * from them, so setters change a field and then call it. runImport copies its source, gets the
 * text locally or from the service and hands it to notesAppendToNote, which refuses if that note
 * can no longer be written. Unfinished input is offered to HeldWork as a JSON draft and can be
 * restored from it. When the learner changes, the dialog closes itself.
 */
#include "features/notes/presentation/column/notes_import_dialog.h"

#include "core/async/run_on_worker.h"
#include "core/design_system/tokens/app_colors.h"
#include "core/errors/error_text.h"
#include "core/navigation/locations.h"
#include "core/persistence/persistence_providers.h"
#include "core/session/account_guard.h"
#include "core/session/file_dialog_providers.h"
#include "core/text/text_util.h"
#include "features/notes/data/local_file_parser.h"
#include "features/notes/notes_providers.h"
#include "features/notes/presentation/column/notes_column_style.h"
#include "features/notes/presentation/column/notes_column_widgets.h"
#include "features/notes/presentation/column/notes_picked_files.h"
#include "features/notes/presentation/editor/note_edit_field.h"
#include "features/notes/presentation/library/notes_library_page_state.h"
#include "features/notes/presentation/notes_editor_view.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/overlay_host.h"
#include "shared/widgets/styled_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace kestrine {

namespace {

namespace style = notes_column_style;

const QString kImportTitle = QStringLiteral("导入内容");
const QString kImportFileChip = QStringLiteral("文件");
const QString kImportUrlChip = QStringLiteral("URL");
const QString kImportUrlLabel = QStringLiteral("文章 URL");
const QString kImportUrlHint = QStringLiteral("https://...");
const QString kImportPickFile = QStringLiteral("点击选择文件");
// Used twice: as the hint inside the file box and as the name of the filter in the file dialog.
const QString kImportKinds = QStringLiteral("支持 .docx / .pdf / .txt / .md");
const QString kImportCancel = QStringLiteral("取消");
const QString kImportRun = QStringLiteral("导入");
const QString kImportNoUrl = QStringLiteral("请输入 URL");
const QString kImportEmptyCrawl = QStringLiteral("抓取内容为空");
const QString kImportNoFile = QStringLiteral("请选择文件");
const QString kImportHeldWhat = QStringLiteral("待导入的文件或网址");

// The selected look hangs on the checked state alone, so refresh only has to set that. All three
// colours go into one arg call, which fills the places in a single pass.
QString importChipStyle()
{
    return QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 8px; padding: 4px 12px; "
                          "background: transparent; }"
                          "QPushButton:checked { background: %2; border-color: %3; }")
        .arg(AppColors::css(style::kChipBorder), AppColors::css(style::kChipSelectedGround),
            AppColors::css(style::kChipSelectedBorder));
}

} // namespace

// Returns false, with the note untouched, when the target is no longer open or its editor refuses
// writes. The caller has to decide what becomes of the text.
bool notesAppendToNote(NotesOpenNote* openNote, const NotesColumnTarget& target, const QString& text)
{
    NotesEditorView* editor = openNote ? openNote->editor(target) : nullptr;
    if (!editor || notesEditorRefusesWrites(editor)) {
        return false;
    }
    const QString current = editor->currentContent();
    // insertAtCursor writes wherever the cursor is, so the cursor is moved to the end first. For
    // the content "abc" that is position 3, and the new text follows after a blank line; an empty
    // note gets the text without one.
    editor->editField()->setNoteCursor(NoteCursor::collapsed(int(current.size())));
    editor->insertAtCursor(current.isEmpty() ? text : QStringLiteral("\n\n") + text);
    editor->triggerSave();
    return true;
}

NotesImportDialog::NotesImportDialog(NotesOpenNote* openNote, NotesColumnTarget target, QWidget* parent)
    : QWidget(parent)
    , _openNote(openNote)
    , _target(std::move(target))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(12);
    layout->addWidget(notesDialogTitle(kImportTitle, this));
    auto* chips = new QHBoxLayout();
    chips->setSpacing(8);
    _fileChip = new QPushButton(kImportFileChip, this);
    _urlChip = new QPushButton(kImportUrlChip, this);
    for (QPushButton* chip : { _fileChip, _urlChip }) {
        chip->setCheckable(true);
        chip->setStyleSheet(importChipStyle());
        chip->setCursor(Qt::PointingHandCursor);
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    // A click on a checkable button toggles it, so clicking the chosen chip would uncheck it.
    // setUrlMode ends in refresh, which sets both chips from the mode again and keeps exactly one
    // checked.
    connect(_fileChip, &QPushButton::clicked, this, [this] { setUrlMode(false); });
    connect(_urlChip, &QPushButton::clicked, this, [this] { setUrlMode(true); });
    layout->addLayout(chips);

    _source = new QStackedWidget(this);
    // The file box is one large button with a layout inside, so the whole area is clickable, not
    // just its text.
    _fileBox = new QPushButton(_source);
    _fileBox->setObjectName(QStringLiteral("importFileBox"));
    _fileBox->setCursor(Qt::PointingHandCursor);
    _fileBox->setStyleSheet(QStringLiteral("#importFileBox { border: 1px solid %1; border-radius: 12px; "
                                           "background: transparent; }")
                                .arg(AppColors::css(style::kDropZoneBorder)));
    auto* box = new QVBoxLayout(_fileBox);
    box->setContentsMargins(16, 16, 16, 16);
    box->setSpacing(6);
    box->addWidget(iconLabel(style::glyph::kCloudUpload, 32, style::kToolbarIcon, _fileBox), 0, Qt::AlignHCenter);
    _fileLabel = notesLabel(kImportPickFile, 14, style::kMutedText, QFont::Normal, _fileBox);
    _fileLabel->setObjectName(QStringLiteral("importFileName"));
    _fileLabel->setAlignment(Qt::AlignHCenter);
    _fileLabel->setWordWrap(true);
    box->addWidget(_fileLabel);
    QLabel* kinds = notesLabel(kImportKinds, 12, style::kMutedText, QFont::Normal, _fileBox);
    kinds->setAlignment(Qt::AlignHCenter);
    box->addWidget(kinds);
    // QPushButton works out its size hint from its own text and icon and ignores a layout placed
    // inside it. The minimum height carries the real need, and refresh reads it from there.
    _fileBox->setMinimumHeight(box->sizeHint().height());
    connect(_fileBox, &QPushButton::clicked, this, [this] { chooseFile(); });
    auto* urlPage = new QWidget(_source);
    auto* urlLayout = new QVBoxLayout(urlPage);
    urlLayout->setContentsMargins(0, 0, 0, 0);
    urlLayout->setSpacing(4);
    urlLayout->addWidget(notesLabel(kImportUrlLabel, 12, style::kMutedText, QFont::Normal, urlPage));
    _url = new QLineEdit(urlPage);
    _url->setObjectName(QStringLiteral("importUrl"));
    _url->setPlaceholderText(kImportUrlHint);
    urlLayout->addWidget(_url);
    urlLayout->addStretch(1);
    _source->addWidget(_fileBox);
    _source->addWidget(urlPage);
    layout->addWidget(_source);

    _error = notesLabel(QString(), 12, style::kErrorBar, QFont::Normal, this);
    _error->setObjectName(QStringLiteral("importError"));
    _error->setWordWrap(true);
    _error->hide();
    layout->addWidget(_error);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    QPushButton* cancel = notesDialogButton(kImportCancel, 2, this);
    _import = notesDialogButton(kImportRun, 0, this);
    _import->setObjectName(QStringLiteral("importRun"));
    // The spinner is a child of the button but in no layout; refresh places it by hand.
    _spinner = new BusySpinner(16, 2, Qt::white, _import);
    _spinner->hide();
    buttons->addWidget(cancel);
    buttons->addWidget(_import);
    layout->addLayout(buttons);
    // The dialog closes with false when nothing was imported and with true after a successful
    // import.
    connect(cancel, &QPushButton::clicked, this, [this] { OverlayHost::close(this, false); });
    connect(_import, &QPushButton::clicked, this, [this] { runImport(); });
    refresh();
    NotesLibraryPageState* state = _openNote ? _openNote->state() : nullptr;
    // Without a container the dialog still shows, but no draft is kept, and choosing a file or
    // importing ends at once.
    if (state && state->context().container) {
        _learner = LearnerWatcher(*state->context().container, this, [this] { learnerChanged(); });
        // The watcher is created first because HeldWork takes it. The key contains the note id,
        // which keeps the drafts of different notes apart.
        _held = new HeldWork(state->context(), this, nullptr, _learner,
            { QStringLiteral("notes-import:") + _target.noteId, kImportHeldWhat, locations::notes() },
            { .held = [this] { return heldSource(); },
                .clear =
                    [this] {
                        _url->clear();
                        _fileName.reset();
                        _fileBytes.reset();
                        refresh();
                    },
                .restore = [this](const Json& draft) { restoreSource(draft); } });
        // The offer is queued because the dialog is still under construction and not yet in its
        // host. With this as the context object, the call is dropped if the dialog is destroyed
        // before it runs.
        QMetaObject::invokeMethod(
            this, [this] { _held->offer(); }, Qt::QueuedConnection);
    }
}

void NotesImportDialog::learnerChanged()
{
    // Goes first, while the fields that heldSource reads are still there.
    _held->learnerChanged();
    // The dialog was opened on the note of the learner before: the next one imports from their own.
    OverlayHost::close(this, false);
}

std::optional<Json> NotesImportDialog::heldSource() const
{
    const QString url = _url->text();
    // A URL of spaces counts as nothing to keep, and so does a file whose content could not be
    // read, since only its name is known.
    if (text::trim(url).isEmpty() && !_fileBytes) {
        return std::nullopt;
    }
    Json draft { { "urlMode", _urlMode }, { "url", url.toStdString() } };
    if (_fileName && _fileBytes) {
        draft["fileName"] = _fileName->toStdString();
        // JSON strings hold text, not raw bytes, hence base64; the bytes of "abc" are stored as
        // "YWJj". restoreSource reverses this.
        draft["bytes"] = _fileBytes->toBase64().toStdString();
    }
    return draft;
}

void NotesImportDialog::restoreSource(const Json& draft)
{
    // A draft that arrives during an import is ignored, so the dialog goes on showing the source
    // it is working on.
    if (_busy) {
        return;
    }
    _url->setText(json::readString(draft, "url"));
    const QString name = json::readString(draft, "fileName");
    // A draft without a file name came from a URL alone, so a file chosen in the meantime is left
    // in place.
    if (!name.isEmpty()) {
        setFile(name, QByteArray::fromBase64(json::readString(draft, "bytes").toLatin1()));
    }
    setUrlMode(json::readBool(draft, "urlMode"));
}

QSize NotesImportDialog::sizeHint() const
{
    return notesDialogSize(this, 400);
}

void NotesImportDialog::setUrlMode(bool url)
{
    _urlMode = url;
    refresh();
}

void NotesImportDialog::setFile(const QString& name, std::optional<QByteArray> bytes)
{
    // Empty bytes with a name mean that the file could not be read. The name is still shown, and
    // runImport then stops with the message to choose a file.
    _fileName = name;
    _fileBytes = std::move(bytes);
    // The old message belongs to the former choice. It is hidden before refresh so that the new
    // layout no longer counts its height.
    _error->hide();
    refresh();
}

void NotesImportDialog::setBusy(bool busy)
{
    _busy = busy;
    refresh();
}

void NotesImportDialog::setError(const std::optional<QString>& error)
{
    _error->setText(error.value_or(QString()));
    _error->setVisible(error.has_value());
    // Showing or hiding the message changes the height the content needs, and the surface does not
    // follow by itself.
    notesRelayoutDialog(this);
}

void NotesImportDialog::refresh()
{
    _fileChip->setChecked(!_urlMode);
    _urlChip->setChecked(_urlMode);
    // The indexes follow the order in which the constructor added the pages: the file box is 0,
    // the URL page 1.
    _source->setCurrentIndex(_urlMode ? 1 : 0);
    const QWidget* page = _source->currentWidget();
    // A QStackedWidget asks for the room of its largest page. Fixing it to the current one lets
    // the dialog shrink in URL mode. The minimum height matters for the file box, whose size hint
    // ignores its contents.
    _source->setFixedHeight(std::max(page->sizeHint().height(), page->minimumHeight()));
    _fileLabel->setText(_fileName.value_or(kImportPickFile));
    QPalette palette = _fileLabel->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgba(_fileName ? style::kChosenFileText : style::kMutedText));
    _fileLabel->setPalette(palette);
    _fileBox->setEnabled(!_busy);
    _import->setEnabled(!_busy);
    // The caption is blanked while busy so that the spinner stands alone in the middle: on a
    // button of 80 x 36 its 16 px square goes to (32, 10).
    _import->setText(_busy ? QString() : kImportRun);
    _spinner->setVisible(_busy);
    _spinner->move((_import->width() - 16) / 2, (_import->height() - 16) / 2);
    notesRelayoutDialog(this);
}

QCoro::Task<> NotesImportDialog::chooseFile()
{
    // The dialog can be closed while the file dialog is open, so after each await it is reached
    // only through this pointer.
    const QPointer<NotesImportDialog> self = this;
    NotesLibraryPageState* state = _openNote ? _openNote->state() : nullptr;
    const std::shared_ptr<platform::FileSelector> selector
        = state && state->context().container ? state->context().container->read(fileSelectorProvider) : nullptr;
    if (_busy || !selector) {
        co_return;
    }
    platform::FileDialogOptions options;
    options.purpose = FileDialogPurpose::kNoteImport;
    options.filters = { { kImportKinds,
        { QStringLiteral("docx"), QStringLiteral("pdf"), QStringLiteral("txt"), QStringLiteral("md"),
            QStringLiteral("markdown") } } };
    auto picking = selector->openFiles(options);
    const QStringList paths = co_await std::move(picking);
    // Cancelling leaves an earlier choice as it was. Of several paths only the first is used.
    if (!self || paths.isEmpty()) {
        co_return;
    }
    std::optional<QByteArray> bytes;
    try {
        auto reading = notesReadPickedFile(paths.first());
        bytes = co_await std::move(reading);
    } catch (...) {
        // A read error is not reported here. It is passed on as missing bytes, which setFile
        // accepts.
        bytes.reset();
    }
    if (self) {
        self->setFile(notesPickedName(paths.first()), std::move(bytes));
    }
}

QCoro::Task<> NotesImportDialog::runImport()
{
    // The flag is set below before the first co_await, so a second click during an import ends
    // here.
    if (_busy) {
        co_return;
    }
    // From the first co_await on, the dialog may be gone. What is needed later is therefore copied
    // into locals, and no member is read after that point except through this pointer.
    const QPointer<NotesImportDialog> self = this;
    const QPointer<NotesOpenNote> openNote = _openNote;
    const NotesColumnTarget target = _target;
    NotesLibraryPageState* state = openNote ? openNote->state() : nullptr;
    const QPointer<ProviderContainer> container = state ? state->context().container : nullptr;
    if (!container) {
        co_return;
    }
    // The learner the import is for (the one the dialog was told of): the service is asked with that
    // account's token, for a note of that account (or of nobody), and a text that comes after its
    // session ended goes nowhere.
    const AccountGuard began = _learner.key().guard();
    setBusy(true);
    setError(std::nullopt);
    // Ends the attempt with a message and makes the button usable again; if the dialog is gone it
    // does nothing. It may capture by reference because the pointer lives in the same coroutine.
    const auto stop = [&self](const QString& message) {
        if (self) {
            self->setError(message);
            self->setBusy(false);
        }
    };
    try {
        QString text;
        if (_urlMode) {
            const QString address = text::trim(_url->text());
            if (address.isEmpty()) {
                stop(kImportNoUrl);
                co_return;
            }
            auto reading = notesTargetUserId(container->read(appDatabaseProvider), target.articleId);
            // The guard is derived from the note's owner before the service is asked, and the same
            // guard is checked again once the answer has come, before the text is used.
            const AccountGuard guard = began.requireForRow(co_await std::move(reading));
            auto crawling = libraryServiceFor(guard)->crawlUrl(address);
            const CrawledArticle article = co_await std::move(crawling);
            guard.requireToWrite();
            text = article.content.value_or(QString());
            // An article without content and one with empty content end alike, with a message and
            // an open dialog.
            if (text.isEmpty()) {
                stop(kImportEmptyCrawl);
                co_return;
            }
        } else {
            if (!_fileBytes || !_fileName) {
                stop(kImportNoFile);
                co_return;
            }
            const QString name = *_fileName;
            const QByteArray bytes = *_fileBytes;
            // Only the lowered copy is compared, so "Report.DOCX" is parsed as .docx while the
            // service still receives the name as chosen.
            const QString lower = name.toLower();
            if (lower.endsWith(QStringLiteral(".docx"))) {
                // Parsing runs on a worker to keep the interface responsive; the lambda holds its
                // own copy of the bytes. The .txt and .md files are decoded right here, and
                // neither way needs an account.
                auto parsing = runOnWorker([bytes] { return LocalFileParser::parseDocx(bytes); });
                text = co_await std::move(parsing);
            } else if (lower.endsWith(QStringLiteral(".txt")) || lower.endsWith(QStringLiteral(".md"))) {
                text = LibraryRemoteService::decodeLocalText(bytes);
            } else {
                // Other kinds, such as .pdf, are converted by the service and so need the same
                // guard steps as a URL.
                auto reading = notesTargetUserId(container->read(appDatabaseProvider), target.articleId);
                const AccountGuard guard = began.requireForRow(co_await std::move(reading));
                auto importing = libraryServiceFor(guard)->importFile(name, bytes);
                text = co_await std::move(importing);
                guard.requireToWrite();
            }
        }
        // The target from the opening of the dialog decides, not the note that is open now, so
        // text cannot land in a different note.
        if (!notesAppendToNote(openNote, target, text)) {
            // Another note is open now (or this one was locked meanwhile): the text is dropped.
            if (self) {
                OverlayHost::close(self, false);
            }
            co_return;
        }
        // Views that depend on the counter or on the local notes learn of the new text this way,
        // even if the dialog has been closed meanwhile.
        if (container) {
            container->notifier(notesRefreshCounter).bump();
            container->invalidate(localNotesProvider);
        }
        if (self) {
            OverlayHost::close(self, true);
        }
    } catch (...) {
        // The dialog stays open with its source intact, so the user can try again.
        stop(errorText(std::current_exception()));
    }
}

QCoro::Task<> notesShowImportDialog(QPointer<NotesOpenNote> openNote, QPointer<QWidget> anchor)
{
    const std::optional<NotesColumnTarget> target = openNote ? openNote->current() : std::nullopt;
    if (!target) {
        co_return;
    }
    // A note that refuses writes is turned away before the dialog opens. notesAppendToNote asks
    // again at the end, since a note can be locked during a long import.
    if (notesRefusesToolbarWrite(openNote->editor(*target), anchor)) {
        co_return;
    }
    OverlayHost* host = anchor ? OverlayHost::of(anchor) : nullptr;
    if (!host) {
        co_return;
    }
    // The dialog is made without a parent and handed to the host. It gets a copy of the target,
    // which stays fixed for as long as the dialog is open.
    auto showing = host->showDialog(new NotesImportDialog(openNote, *target));
    co_await std::move(showing);
}

} // namespace kestrine
