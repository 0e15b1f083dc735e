/*
 * Builds the import form and runs its two long jobs: loading a text from an address or a file, and
 * saving the proof-read result as a document. Both ways of loading end in load(), which fills the
 * title and body fields; save() later sends those fields together with the untouched import. The
 * jobs exclude one another through _busy, and each remembers the value of _input it began with, so
 * that a result arriving after dropInput() is known to belong to the learner before. render() sets
 * the widgets from the members, and heldInput() and restoreInput() turn unsaved input into a JSON
 * draft and back.
 */
#include "features/study/presentation/import_page.h"

#include "core/async/run_on_worker.h"
#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_typography.h"
#include "core/design_system/widgets/button_variant.h"
#include "core/design_system/widgets/text_label.h"
#include "core/errors/error_text.h"
#include "core/navigation/locations.h"
#include "core/navigation/navigator.h"
#include "core/providers/provider_container.h"
#include "core/session/account_guard.h"
#include "core/session/file_dialog_providers.h"
#include "features/study/domain/study_screen_rules.h"
#include "features/study/presentation/study_style.h"
#include "features/study/presentation/study_widget_helpers.h"
#include "features/study/study_providers.h"
#include "shared/widgets/centered_scroll_column.h"
#include "shared/widgets/editor_text.h"
#include "shared/widgets/flow_layout.h"
#include "shared/widgets/linear_progress_bar.h"
#include "shared/widgets/long_run_wrap.h"
#include "shared/widgets/page_app_bar.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace kestrine {

namespace {

const QString kImportTitle = QStringLiteral("导入与校对");
const QString kImportNote = QStringLiteral("PDF/DOCX 将上传服务端解析；TXT/MD 在本机读取。导入不会启动 AI 分析。");
const QString kImportUrlLabel = QStringLiteral("网页链接");
const QString kImportUrlHint = QStringLiteral("https://…");
const QString kImportFetch = QStringLiteral("抓取网页");
const QString kImportFile = QStringLiteral("选择文件");
const QString kImportPlain = QStringLiteral("纯文本");
const QString kImportCapture = QStringLiteral("拍照 / OCR");
const QString kImportTitleLabel = QStringLiteral("校对标题");
const QString kImportTextLabel = QStringLiteral("校对正文（也可直接粘贴）");
const QString kImportOriginal = QStringLiteral("对照导入原始文本");
const QString kImportSave = QStringLiteral("保存并查看章节");
// The limit is written out in this sentence, so it has to change together with
// kImportMaxFileBytes.
const QString kImportTooLarge = QStringLiteral("请选择 20 MB 以内的文件");
const QString kImportPickFailed = QStringLiteral("文件选择失败，请重试");
const QString kImportFailed = QStringLiteral("导入失败，请检查来源、文件编码或网络；也可粘贴文本。");
// An import of a learner whose session has ended: the sentence of the guard follows.
const QString kImportStopped = QStringLiteral("导入失败：");
const QString kImportSaveFailed = QStringLiteral("保存失败，输入已保留，请重试");
const QString kImportHeldWhat = QStringLiteral("导入与校对的内容");
// Only the label of the dialog's filter; the extensions that take effect are listed in pickFile().
const QString kImportFileTypes = QStringLiteral("PDF、DOCX、TXT、MD");

constexpr int kImportMaxWidth = 1000;
// Serves both as the field's limit and as the total shown by the counter.
constexpr int kImportMaxTitle = 200;
// The proof-read field and the original text share these bounds.
constexpr int kImportMinLines = 10;
constexpr int kImportMaxLines = 18;
// 20 × 1024 × 1024 bytes. The check uses "greater than", so a file of exactly 20,971,520 bytes
// passes and one of 20,971,521 is refused.
constexpr qint64 kImportMaxFileBytes = 20'971'520;
constexpr char16_t kImportExpandIcon = 0xe5cf;
constexpr char16_t kImportCollapseIcon = 0xe5ce;

QLabel* importFieldLabel(const QString& text, QWidget* parent)
{
    return textLabel(text, AppTypography::Role::BodySmall, StudyStyle::secondaryText(), parent);
}

// Throws when the file can't be opened instead of returning an empty array, because an empty file
// also reads as an empty array and the caller could not tell the two apart.
QByteArray importReadFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("file unreadable");
    }
    return file.readAll();
}

// Reads the file on a worker and has the study client turn it into text.
QCoro::Task<ImportedText> importLoadFile(std::shared_ptr<StudyRemote> remote, QString path)
{
    // The client gets the bare name without folders: "/home/a/notes.txt" is passed on as
    // "notes.txt".
    const QString name = QFileInfo(path).fileName();
    // The lambda holds its own copy of the path, since it runs on another thread while this
    // coroutine is suspended.
    QCoro::Task<QByteArray> reading = runOnWorker([path] { return importReadFile(path); });
    QByteArray bytes = co_await std::move(reading);
    QCoro::Task<ImportedText> parsing = remote->file(name, std::move(bytes));
    co_return co_await std::move(parsing);
}

} // namespace

// The form is built first, because the HeldWork callbacks and render() use its widgets unchecked.
// Without a container there is no learner to watch and _held stays null; whatever uses _held must
// therefore run only with a container, as save() ensures.
ImportPage::ImportPage(QString notebookId, PageContext context, QWidget* parent)
    : QWidget(parent)
    , _notebookId(std::move(notebookId))
    , _context(context)
{
    study_widgets::setupPage(this, QStringLiteral("ImportPage"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new PageAppBar(kImportTitle, _context.navigator, this));
    auto* scroll = new CenteredScrollColumn(kImportMaxWidth, this);
    setupForm(scroll->content());
    layout->addWidget(scroll, 1);
    if (_context.container) {
        // The change of learner is handled before the offer, so that what is offered is for the
        // new learner and not mixed with the old input.
        _learner = LearnerWatcher(*_context.container, this, [this] {
            _held->learnerChanged();
            _held->offer();
        });
        // The key contains the notebook id, so each notebook has its own draft: notebook "n1"
        // gives "study-import:n1".
        _held = new HeldWork(_context, this, this, _learner,
            { QStringLiteral("study-import:") + _notebookId, kImportHeldWhat,
                locations::notebook(_notebookId).import() },
            { .held = [this] { return heldInput(); },
                .clear = [this] { dropInput(); },
                .restore = [this](const Json& draft) { restoreInput(draft); } });
        // Queued, so the first offer waits until the constructor has returned and the event loop
        // runs. With the page as context object, the call is dropped if the page is destroyed
        // before that.
        QMetaObject::invokeMethod(
            this, [this] { _held->offer(); }, Qt::QueuedConnection);
    }
    render();
}

// Returns nothing when there is nothing worth keeping: the input is already saved as a document,
// or the three fields are blank and no text was imported. Trimming is only for this test, so a
// field with just spaces counts as blank, while a kept draft holds the text exactly as typed.
std::optional<Json> ImportPage::heldInput() const
{
    const QString url = _urlField->text();
    const QString title = _titleField->text();
    const QString text = editorText(*_textField);
    if (_saved || (url.trimmed().isEmpty() && title.trimmed().isEmpty() && text.trimmed().isEmpty() && !_imported)) {
        return std::nullopt;
    }
    Json draft { { "url", url.toStdString() }, { "title", title.toStdString() }, { "text", text.toStdString() },
        { "kind", _kind.toStdString() } };
    if (_imported) {
        // What was fetched or read, with the file's bytes, so the document is saved as it would have been.
        draft["imported"] = Json { { "title", _imported->title.toStdString() },
            { "content", _imported->content.toStdString() }, { "source", _imported->source.toStdString() },
            { "fileName", _imported->fileName.value_or(QString()).toStdString() },
            { "bytes", _imported->bytes ? _imported->bytes->toBase64().toStdString() : std::string() } };
    }
    return draft;
}

// The counterpart of heldInput(): keys written there must be read here under the same names. It
// replaces whatever the fields hold, and setting them emits textChanged, which brings the counters
// up to date.
void ImportPage::restoreInput(const Json& draft)
{
    _urlField->setText(json::readString(draft, "url"));
    _titleField->setText(json::readString(draft, "title"));
    _textField->setPlainText(json::readString(draft, "text"));
    _kind = json::readString(draft, "kind", QStringLiteral("text"));
    _imported.reset();
    if (const Json* imported = json::readObject(draft, "imported")) {
        ImportedText text;
        text.title = json::readString(*imported, "title");
        text.content = json::readString(*imported, "content");
        text.source = json::readString(*imported, "source");
        const QString fileName = json::readString(*imported, "fileName");
        // The bytes travel as Base64 because a JSON string can't hold arbitrary bytes. Three bytes
        // become four characters, so a file at the size limit takes 27,962,028 characters in the
        // draft.
        const QByteArray bytes = QByteArray::fromBase64(json::readString(*imported, "bytes").toLatin1());
        // An empty name in the draft stands for an import without a file, as heldInput() writes an
        // absent name that way. Name and bytes then both stay unset.
        if (!fileName.isEmpty()) {
            text.fileName = fileName;
            text.bytes = bytes;
        }
        _imported = std::move(text);
    }
    _errorText.reset();
    render();
}

// Empties the page for the next learner. A job still running is not stopped and _busy is left
// alone, so the buttons stay disabled until that job ends and clears it.
void ImportPage::dropInput()
{
    // Marks every load or save begun before this moment as outdated; they compare their own copy
    // with _input after waiting.
    ++_input;
    _urlField->clear();
    _titleField->clear();
    _textField->clear();
    _original->clear();
    _originalToggle->setChecked(false);
    _imported.reset();
    _kind = QStringLiteral("text");
    _errorText.reset();
    render();
}

// Expects the form to have a QVBoxLayout already, which the setup methods fetch by cast and use
// without a check. The widgets appear in the order they are added here, so the calls to
// setupActions() and setupOriginal() also fix the place of their rows.
void ImportPage::setupForm(QWidget* form)
{
    auto* column = qobject_cast<QVBoxLayout*>(form->layout());
    column->setSpacing(10);
    column->addWidget(textLabel(kImportNote, AppTypography::Role::BodyMedium, StudyStyle::secondaryText(), form));

    column->addWidget(importFieldLabel(kImportUrlLabel, form));
    _urlField = new QLineEdit(form);
    _urlField->setObjectName(QStringLiteral("urlField"));
    _urlField->setPlaceholderText(kImportUrlHint);
    _urlField->setMinimumHeight(44);
    column->addWidget(_urlField);

    setupActions(form);

    _progress = new LinearProgressBar(StudyStyle::accent(), StudyStyle::track(), form);
    _progress->setObjectName(QStringLiteral("importProgress"));
    column->addWidget(_progress);
    _error = textLabel(QString(), AppTypography::Role::BodyMedium, StudyStyle::errorText(), form);
    _error->setObjectName(QStringLiteral("importError"));
    column->addWidget(_error);

    column->addWidget(importFieldLabel(kImportTitleLabel, form));
    _titleField = new QLineEdit(form);
    _titleField->setObjectName(QStringLiteral("titleField"));
    // The limit holds for setText() too: an imported title of 250 characters is cut to its first
    // 200, and that is what save() sends.
    _titleField->setMaxLength(kImportMaxTitle);
    _titleField->setMinimumHeight(44);
    column->addWidget(_titleField);
    _titleCounter = importFieldLabel(QString(), form);
    _titleCounter->setAlignment(Qt::AlignRight);
    column->addWidget(_titleCounter);
    connect(_titleField, &QLineEdit::textChanged, this, &ImportPage::updateCount);

    column->addWidget(importFieldLabel(kImportTextLabel, form));
    _textField = new QPlainTextEdit(form);
    breakLongRunsAnywhere(_textField);
    _textField->setObjectName(QStringLiteral("textField"));
    study_widgets::setFieldLines(_textField, kImportMinLines, kImportMaxLines);
    column->addWidget(_textField);
    connect(_textField, &QPlainTextEdit::textChanged, this, &ImportPage::updateCount);
    _countLabel = textLabel(QString(), AppTypography::Role::BodyMedium, StudyStyle::secondaryText(), form);
    _countLabel->setObjectName(QStringLiteral("chapterCount"));
    column->addWidget(_countLabel);

    setupOriginal(form);

    _saveButton = new QPushButton(kImportSave, form);
    _saveButton->setObjectName(QStringLiteral("saveButton"));
    _saveButton->setMinimumHeight(44);
    setButtonVariant(_saveButton, ButtonVariant::Filled);
    connect(_saveButton, &QPushButton::clicked, this, &ImportPage::startSave);
    column->addWidget(_saveButton);
    updateCount();
}

// Creates the buttons from a table, so one more action is one more row. render() disables
// everything in _actions during a job.
void ImportPage::setupActions(QWidget* form)
{
    auto* row = new QWidget(form);
    auto* flow = new FlowLayout(row, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    const QColor iconColor = StudyStyle::accent();
    const struct {
        QString label;
        char16_t icon;
        const char* name;
        void (ImportPage::*slot)();
    } actions[] = {
        { kImportFetch, StudyStyle::kLinkIcon, "fetchButton", &ImportPage::startFetch },
        { kImportFile, StudyStyle::kUploadIcon, "fileButton", &ImportPage::startFile },
        { kImportPlain, 0, "plainButton", &ImportPage::openPlainText },
        { kImportCapture, StudyStyle::kScannerIcon, "captureButton", &ImportPage::openCapture },
    };
    for (const auto& action : actions) {
        auto* button = new QPushButton(action.label, row);
        button->setObjectName(QString::fromLatin1(action.name));
        // A zero code in the table means a button without an icon.
        if (action.icon) {
            button->setIcon(MaterialIcons::icon({ action.icon, IconStyle::Filled }, iconColor));
        }
        setButtonVariant(button, ButtonVariant::Outlined);
        connect(button, &QPushButton::clicked, this, action.slot);
        flow->addWidget(button);
        _actions << button;
    }
    // These positions follow the order of the table above; moving its first two rows means
    // changing them too.
    _fetchButton = _actions.at(0);
    _fileButton = _actions.at(1);
    qobject_cast<QVBoxLayout*>(form->layout())->addWidget(row);
}

// The original is read-only but can be selected, so passages can be copied from it into the
// proof-read field. Opening and closing goes through render(), which is the one place that decides
// whether it is visible.
void ImportPage::setupOriginal(QWidget* form)
{
    _originalToggle = new QToolButton(form);
    _originalToggle->setObjectName(QStringLiteral("originalToggle"));
    _originalToggle->setText(kImportOriginal);
    _originalToggle->setCheckable(true);
    _originalToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    _originalToggle->setIcon(MaterialIcons::icon({ kImportExpandIcon, IconStyle::Filled }, StudyStyle::secondaryText(),
        MaterialIcon { kImportCollapseIcon, IconStyle::Filled }, StudyStyle::secondaryText()));
    _originalToggle->setAutoRaise(true);
    _original = new QPlainTextEdit(form);
    breakLongRunsAnywhere(_original);
    _original->setObjectName(QStringLiteral("originalText"));
    _original->setReadOnly(true);
    _original->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    study_widgets::setFieldLines(_original, kImportMinLines, kImportMaxLines);
    connect(_originalToggle, &QToolButton::toggled, this, &ImportPage::render);
    auto* column = qobject_cast<QVBoxLayout*>(form->layout());
    column->addWidget(_originalToggle, 0, Qt::AlignLeft);
    column->addWidget(_original);
}

// Can be called at any time after setupForm() and as often as needed, since it derives everything
// from the members. It leaves the title, address and body fields alone, so typed text survives it.
void ImportPage::render()
{
    for (QPushButton* button : std::as_const(_actions)) {
        button->setEnabled(!_busy);
    }
    _saveButton->setEnabled(!_busy);
    _progress->setVisible(_busy);
    _error->setText(errorText());
    _error->setVisible(_errorText.has_value());
    _originalToggle->setVisible(_imported.has_value());
    _original->setVisible(_imported.has_value() && _originalToggle->isChecked());
    // Filled only when the text differs, because setPlainText() would reset the selection and
    // scroll position on each render.
    if (_imported && _original->toPlainText() != _imported->content) {
        _original->setPlainText(_imported->content);
    }
}

// Runs on each change of the title or the body and refreshes both labels. A title of 5 characters
// shows "5/200"; the length is counted in UTF-16 units, the same way the field's limit is.
void ImportPage::updateCount()
{
    _titleCounter->setText(QStringLiteral("%1/%2").arg(_titleField->text().size()).arg(kImportMaxTitle));
    _countLabel->setText(importChapterCountText(editorText(*_textField)));
}

void ImportPage::startFetch()
{
    if (!_context.container) {
        return;
    }
    // The client is read at the press and held by the loader, so the request stays with this
    // learner even if the session changes while it runs.
    std::shared_ptr<StudyRemote> remote = _context.container->read(studyRemoteProvider(_learner.key()));
    const QString address = _urlField->text().trimmed();
    load([remote, address]() { return remote->url(address); }, QStringLiteral("url"), _input);
}

void ImportPage::startFile()
{
    pickFile();
}

// Replaces this page, whereas openCapture() pushes on top of it.
void ImportPage::openPlainText()
{
    if (_context.navigator) {
        _context.navigator->replace(locations::notebook(_notebookId).importText());
    }
}

void ImportPage::openCapture()
{
    if (_context.navigator) {
        _context.navigator->push(locations::notebook(_notebookId).capture());
    }
}

// Runs one loader and shows its text or its error. The loader is taken by value and so lives in
// the coroutine's frame, which keeps its captured client and address alive until the load is over.
QCoro::Task<> ImportPage::load(Loader loader, QString kind, quint64 input)
{
    if (_busy) {
        co_return;
    }
    _busy = true;
    _errorText.reset();
    render();
    // The page can be destroyed while the load is awaited; the guarded pointer is checked before
    // any member is touched again.
    QPointer<ImportPage> self = this;
    std::optional<ImportedText> imported;
    std::exception_ptr failure;
    try {
        QCoro::Task<ImportedText> loading = loader();
        imported = co_await std::move(loading);
    } catch (...) {
        // The error is only stored here, so that the checks for a destroyed page and a changed
        // learner come first for success and failure alike.
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (imported && input != _input) {
        // It came for the learner before: it is not shown to the next one.
        imported.reset();
        failure = std::make_exception_ptr(AccountWriteRefused());
    }
    if (imported) {
        // The kind changes only together with the text. After a failed load the fields, the kind
        // and the earlier import still match each other.
        _imported = imported;
        _kind = kind;
        _titleField->setText(imported->title);
        _textField->setPlainText(imported->content);
    } else if (AccountGuard::isAccountGone(failure)) {
        _errorText = kImportStopped + kestrine::errorText(failure);
    } else {
        _errorText = argumentMessageOr(failure, kImportFailed);
    }
    _busy = false;
    render();
}

// Asks for a file, checks it and passes it to load(). Cancelling the dialog leaves the path empty
// and ends here without an error.
QCoro::Task<> ImportPage::pickFile()
{
    if (_busy || !_context.container) {
        co_return;
    }
    // Set before the dialog opens, so a second press can't open another one.
    _busy = true;
    render();
    QPointer<ImportPage> self = this;
    // Taken before the dialog, so a change of learner while it is open also makes the later load
    // outdated.
    const quint64 input = _input;
    // The file goes to the service for the learner who pressed, whoever holds the session when the
    // dialog closes.
    std::shared_ptr<StudyRemote> remote = _context.container->read(studyRemoteProvider(_learner.key()));
    std::shared_ptr<platform::FileSelector> selector = _context.container->read(fileSelectorProvider);
    std::optional<QString> path;
    bool failed = !selector;
    qint64 size = 0;
    if (selector) {
        try {
            platform::FileDialogOptions options;
            options.purpose = FileDialogPurpose::kStudyImport;
            options.filters = { { kImportFileTypes,
                { QStringLiteral("pdf"), QStringLiteral("docx"), QStringLiteral("txt"), QStringLiteral("md") } } };
            QCoro::Task<std::optional<QString>> asking = selector->openFile(std::move(options));
            path = co_await std::move(asking);
            if (path) {
                const QFileInfo info(*path);
                // A folder or a path that no longer exists counts as a failed choice.
                failed = !info.isFile();
                size = info.size();
            }
        } catch (...) {
            failed = true;
        }
    }
    if (!self) {
        co_return;
    }
    // Released before load() is called, because load() returns at once while _busy is set. Nothing
    // is awaited in between, so no other job can slip in.
    _busy = false;
    if (failed) {
        _errorText = kImportPickFailed;
    } else if (path && size > kImportMaxFileBytes) {
        _errorText = kImportTooLarge;
    }
    render();
    // The size is checked before reading, so a file that is too large is never brought into
    // memory.
    if (failed || !path || size > kImportMaxFileBytes) {
        co_return;
    }
    const QString filePath = *path;
    Loader loader = [remote, filePath]() { return importLoadFile(remote, filePath); };
    QCoro::Task<> loading = load(std::move(loader), QStringLiteral("file"), input);
    co_await std::move(loading);
}

void ImportPage::startSave()
{
    // The returned task can be dropped: a QCoro task starts at once and runs on without its
    // handle.
    save();
}

// Title, text, learner and input generation are all copied before the first wait, so later typing
// or a change of learner doesn't alter what is being saved.
QCoro::Task<> ImportPage::save()
{
    if (_busy || !_context.container) {
        co_return;
    }
    _busy = true;
    _errorText.reset();
    render();
    QPointer<ImportPage> self = this;
    const quint64 input = _input;
    const LearnerKey learner = _learner.key();
    std::shared_ptr<StudyRepository> repository = _context.container->read(studyRepositoryProvider(learner));
    const QString title = _titleField->text();
    const QString text = editorText(*_textField);
    StudyRepository::ImportSource source;
    // Pasted text is its own original. For an import, the original is the content as it arrived:
    // if "Teh cat" was corrected to "The cat", the text is "The cat" and the original "Teh cat".
    QString original = text;
    if (_imported) {
        original = _imported->content;
        source.source = _imported->source;
        source.bytes = _imported->bytes;
        source.fileName = _imported->fileName;
    }
    std::optional<QString> documentId;
    std::exception_ptr failure;
    try {
        QCoro::Task<QString> saving
            = repository->importDocument(_notebookId, title, text, original, _kind, std::move(source));
        documentId = co_await std::move(saving);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    _busy = false;
    if (documentId) {
        // A draft kept of it meanwhile is spent.
        _held->saved(learner);
    }
    if (input != _input) {
        // Saved (or not) for the learner before: the page is the next one's, with nothing to show.
        render();
        co_return;
    }
    if (documentId) {
        // Set before navigating, so that heldInput() no longer offers the saved text as a draft
        // while the page is being left.
        _saved = true;
        render();
        if (_context.navigator) {
            _context.navigator->replace(locations::document(*documentId).study());
        }
        // Ends here because replacing the location can take this page away.
        co_return;
    }
    // The fields and the import are untouched after a failure, so pressing save again sends them
    // once more.
    _errorText = argumentMessageOr(failure, kImportSaveFailed);
    render();
}

} // namespace kestrine
