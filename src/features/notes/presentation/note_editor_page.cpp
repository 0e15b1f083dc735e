/*
 * Loads one document from the service into a plain-text editor and lets the user preview, lock,
 * unlock and save it. refresh() derives the visible page, icons and labels from the state flags,
 * so it has to run after they change. `_holdsText` tells whether the editor has the document's
 * real text, and save() refuses without it; `_encrypted` and `_password` together decide whether
 * save() encrypts. Requests go out for `_account`, which is fixed when the page is built.
 * Coroutines that use the page after an await first check that it still exists.
 */
#include "features/notes/presentation/note_editor_page.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_typography.h"
#include "core/design_system/widgets/button_variant.h"
#include "core/errors/app_failure.h"
#include "core/errors/error_text.h"
#include "core/text/text_util.h"
#include "features/notes/notes_providers.h"
#include "features/notes/presentation/editor/note_password_dialog.h"
#include "features/notes/presentation/widgets/note_preview_images.h"
#include "features/notes/presentation/widgets/note_preview_view.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/editor_text.h"
#include "shared/widgets/long_run_wrap.h"
#include "shared/widgets/overlay_host.h"
#include "shared/widgets/page_app_bar.h"
#include "shared/widgets/styled_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrine {

namespace {

const QString kEditorPageUntitled = QStringLiteral("编辑笔记");
const QString kEditorPagePreview = QStringLiteral("预览");
const QString kEditorPageEdit = QStringLiteral("编辑");
const QString kEditorPageVocab = QStringLiteral("保存到生词本");
const QString kEditorPageShare = QStringLiteral("分享");
const QString kEditorPageSave = QStringLiteral("保存");
const QString kEditorPageEmpty = QStringLiteral("（空）");
const QString kEditorPageHint = QStringLiteral("开始记录…（支持 Markdown）");
const QString kEditorPageLock = QStringLiteral("加密");
const QString kEditorPageUnlock = QStringLiteral("解除加密");
const QString kEditorPageSaved = QStringLiteral("已保存");
const QString kEditorPageSaveFailed = QStringLiteral("保存失败：");
const QString kEditorPageNotLoaded = QStringLiteral("笔记内容尚未载入，不能保存");
const QString kEditorPageLoadFailed = QStringLiteral("加载失败：");
const QString kEditorPageLockedTitle = QStringLiteral("笔记已加密");
const QString kEditorPageLockedText = QStringLiteral("请输入密码以解锁查看与编辑。");
const QString kEditorPageUnlockButton = QStringLiteral("解锁");
const QString kEditorPageWrongPassword = QStringLiteral("密码错误");
const QString kEditorPageLockTitle = QStringLiteral("加密笔记");
const QString kEditorPageLockText = QStringLiteral("设置密码，保存时将加密正文。");

constexpr char16_t kEditorPageIconLock = 0xE897;
constexpr char16_t kEditorPageIconLockOpen = 0xE898;
constexpr char16_t kEditorPageIconPreview = 0xE8F4;
constexpr char16_t kEditorPageIconEdit = 0xE3C9;
constexpr char16_t kEditorPageIconTranslate = 0xE8E2;
constexpr char16_t kEditorPageIconShare = 0xE80D;
constexpr char16_t kEditorPageIconSave = 0xE161;

// The plain text of `envelope` and the password that opened it: as typed, else trimmed.
QCoro::Task<std::optional<std::pair<QString, QString>>> editorPageOpen(
    std::shared_ptr<NoteCrypto> crypto, QString envelope, QString password)
{
    // The second try exists only if trimming changes something: " abc " is tried as typed and then
    // as "abc", while "abc" is tried once.
    QStringList tries { password };
    if (text::trim(password) != password) {
        tries.append(text::trim(password));
    }
    for (const QString& attempt : tries) {
        // A decryption that throws just ends this try; the caller gets no value only after the
        // last one has failed.
        try {
            auto decrypting = crypto->decrypt(envelope, attempt);
            QString plain = co_await std::move(decrypting);
            // The password that worked is returned with the text, because a later save() must
            // encrypt with that one and not with what was typed.
            co_return std::make_pair(std::move(plain), attempt);
        } catch (...) {
        }
    }
    co_return std::nullopt;
}

// One press of "解锁": a wrong password is announced and keeps the dialog open (by failing its work).
QCoro::Task<> editorPageUnlockAttempt(std::shared_ptr<NoteCrypto> crypto, QString envelope, QString password,
    std::shared_ptr<std::optional<std::pair<QString, QString>>> opened, QPointer<OverlayHost> messages)
{
    auto opening = editorPageOpen(std::move(crypto), std::move(envelope), std::move(password));
    *opened = co_await std::move(opening);
    // The pair is stored in the shared cell before the work ends, so askPassword() finds it there
    // once the dialog reports success.
    if (*opened) {
        co_return;
    }
    // The host can disappear while the decryption runs, hence the guarded pointer.
    if (messages) {
        // Removes the notice of an earlier attempt, so a repeated wrong password brings up a fresh
        // one.
        messages->hideCurrentSnackBar();
        messages->showSnackBar(kEditorPageWrongPassword);
    }
    throw AppException(kEditorPageWrongPassword);
}

// The lock dialog's work: the password is only taken here; the page saves once the dialog has closed.
QCoro::Task<> editorPageTakePassword(std::shared_ptr<std::optional<QString>> taken, QString password)
{
    *taken = std::move(password);
    // Makes this function a coroutine; without it nothing would produce the task that the dialog
    // waits for.
    co_return;
}

} // namespace

// The account guard is taken from the learner of this moment and not replaced later; a change of
// learner only runs learnerChanged(), which compares against it.
NoteEditorPage::NoteEditorPage(PageContext context, QString docId, QWidget* parent)
    : QWidget(parent)
    , _context(context)
    , _docId(std::move(docId))
    , _learner(*context.container, this, [this] { learnerChanged(); })
    , _account(_learner.key().guard())
{
    setObjectName(QStringLiteral("NoteEditorPage"));
    setAutoFillBackground(true);
    setupBar();
    setupBody();
    // Needs the widgets of both setup calls. It comes before load(), which starts running at once
    // and continues after the constructor has returned.
    refresh();
    load();
}

NoteEditorPage::~NoteEditorPage() = default;

void NoteEditorPage::setupBar()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _bar = new PageAppBar(kEditorPageUntitled, _context.navigator, this);
    column->addWidget(_bar);
    // This icon only shows the lock state and has no click handler; locking and unlocking go
    // through the button at the bottom.
    _lockIcon = _bar->addAction(kEditorPageIconLockOpen, QString());
    _previewButton = _bar->addAction(kEditorPageIconPreview, kEditorPagePreview);
    connect(_previewButton, &QToolButton::clicked, this, &NoteEditorPage::togglePreview);
    QToolButton* vocab = _bar->addAction(kEditorPageIconTranslate, kEditorPageVocab);
    connect(vocab, &QToolButton::clicked, this, [this] { saveToVocab(); });
    QToolButton* share = _bar->addAction(kEditorPageIconShare, kEditorPageShare);
    connect(share, &QToolButton::clicked, this, [this] { onShare(); });
    QToolButton* saving = _bar->addAction(kEditorPageIconSave, kEditorPageSave);
    connect(saving, &QToolButton::clicked, this, [this] { save(); });
}

void NoteEditorPage::setupBody()
{
    // The column that setupBar() installed as the page's layout, so that call has to come first.
    auto* column = static_cast<QVBoxLayout*>(layout());
    auto* body = new QWidget(this);
    _pages = new QStackedLayout(body);
    _loadingPage = new QWidget(body);
    auto* centre = new QVBoxLayout(_loadingPage);
    centre->addWidget(
        new BusySpinner(36, 3, AppColors::color(ColorScheme::light().primary), _loadingPage), 0, Qt::AlignCenter);
    _pages->addWidget(_loadingPage);
    _previewPage = new QWidget(body);
    auto* previewColumn = new QVBoxLayout(_previewPage);
    previewColumn->setContentsMargins(0, 0, 0, 0);
    _preview = new NotePreviewView(_context.container, nullptr, _previewPage);
    _preview->images()->setLearner(_account);
    previewColumn->addWidget(_preview);
    // Shares the preview page with the view; refresh() shows one of the two, depending on whether
    // there is text.
    _emptyPreview = new QLabel(kEditorPageEmpty, _previewPage);
    _emptyPreview->setAlignment(Qt::AlignCenter);
    previewColumn->addWidget(_emptyPreview);
    connect(_preview, &NotePreviewView::imageEditRequested, this,
        [this](const NoteImageBlock& block) { editImageStyle(block.src, block.alt, block.style); });
    connect(_preview, &NotePreviewView::imageDeleteRequested, this,
        [this](const NoteImageBlock& block) { deleteImage(block.src); });
    _pages->addWidget(_previewPage);
    _editor = new QPlainTextEdit(body);
    breakLongRunsAnywhere(_editor);
    _editor->setFrameShape(QFrame::NoFrame);
    _editor->setPlaceholderText(kEditorPageHint);
    _editor->setObjectName(QStringLiteral("noteEditorPageText"));
    _pages->addWidget(_editor);
    _errorPage = new QWidget(body);
    auto* errorColumn = new QVBoxLayout(_errorPage);
    errorColumn->setContentsMargins(24, 24, 24, 24);
    _errorLabel = styledLabel(QString(), AppTypography::Role::BodyLarge, ColorScheme::light().error, _errorPage);
    _errorLabel->setObjectName(QStringLiteral("noteEditorPageError"));
    _errorLabel->setAlignment(Qt::AlignCenter);
    _errorLabel->setWordWrap(true);
    errorColumn->addStretch(1);
    errorColumn->addWidget(_errorLabel);
    errorColumn->addStretch(2);
    _pages->addWidget(_errorPage);
    column->addWidget(body, 1);
    auto* bottom = new QHBoxLayout();
    bottom->setContentsMargins(16, 8, 16, 12);
    _lockButton = new QPushButton(this);
    _lockButton->setObjectName(QStringLiteral("noteEditorPageLock"));
    setButtonVariant(_lockButton, ButtonVariant::Outlined);
    // The branch is chosen at the click from the current state, so one connection serves both
    // labels of the button.
    connect(_lockButton, &QPushButton::clicked, this, [this] {
        if (_encrypted) {
            removeEncryption();
        } else {
            setEncryption();
        }
    });
    bottom->addWidget(_lockButton, 1);
    column->addLayout(bottom);
}

QString NoteEditorPage::text() const
{
    return editorText(*_editor);
}

// Replaces the editor's text but does not raise `_holdsText`, so save() goes on refusing until a
// load or an unlock has delivered the document.
void NoteEditorPage::setText(const QString& text)
{
    _editor->setPlainText(text);
    refresh();
}

// Only widgets are changed here, none of the flags, so it can be called at any time. For the page
// shown, loading outranks an error, an error outranks the preview, and the editor comes last.
void NoteEditorPage::refresh()
{
    _bar->setTitle(_title.isEmpty() ? kEditorPageUntitled : _title);
    const QColor iconColor = AppColors::color(ColorScheme::light().onSurfaceVariant);
    _lockIcon->setIcon(MaterialIcons::icon(
        { _encrypted ? kEditorPageIconLock : kEditorPageIconLockOpen, IconStyle::Filled }, iconColor));
    _previewButton->setIcon(MaterialIcons::icon(
        { _previewing ? kEditorPageIconEdit : kEditorPageIconPreview, IconStyle::Filled }, iconColor));
    // The button shows what a press will do, the reverse of the icon in the bar: an encrypted
    // document has a closed lock above and an open one here.
    _lockButton->setIcon(MaterialIcons::icon(
        { _encrypted ? kEditorPageIconLockOpen : kEditorPageIconLock, IconStyle::Filled }, iconColor));
    _previewButton->setToolTip(_previewing ? kEditorPageEdit : kEditorPagePreview);
    _lockButton->setText(_encrypted ? kEditorPageUnlock : kEditorPageLock);
    _errorLabel->setText(_loadError.value_or(QString()));
    if (_loading) {
        _pages->setCurrentWidget(_loadingPage);
    } else if (_loadError) {
        // The failure stands where the text would; nothing can be saved over the stored document.
        _pages->setCurrentWidget(_errorPage);
    } else if (_previewing) {
        // The preview is fed from the editor at each refresh, so it includes edits that are not
        // saved yet.
        const QString current = text();
        _preview->setNote(_docId, current);
        _preview->setVisible(!current.isEmpty());
        _emptyPreview->setVisible(current.isEmpty());
        _pages->setCurrentWidget(_previewPage);
    } else {
        _pages->setCurrentWidget(_editor);
    }
}

void NoteEditorPage::togglePreview()
{
    _previewing = !_previewing;
    refresh();
}

void NoteEditorPage::showMessage(const QString& text)
{
    OverlayHost* host = _context.overlays ? _context.overlays : OverlayHost::of(this);
    if (host) {
        host->showSnackBar(text);
    }
}

// Fetches the document and fills the editor. An encrypted one is opened with a password first, and
// if that dialog is dismissed the page stays usable but locked, without text.
QCoro::Task<> NoteEditorPage::load()
{
    const QPointer<NoteEditorPage> self = this;
    try {
        auto getting = libraryServiceFor(_account)->getDoc(_docId);
        const LibraryDoc doc = co_await std::move(getting);
        if (!self) {
            co_return;
        }
        // A text that came after the account's session ended is not shown, so nothing can send it on.
        _account.requireToWrite();
        _title = doc.name;
        if (NoteCrypto::isEncrypted(doc.content)) {
            // The lock state is recorded before the question, so the page already shows it behind
            // the dialog. `_salt` is passed on when saving, and `_stored` lets removeEncryption()
            // ask again if this dialog is dismissed.
            _encrypted = true;
            _salt = NoteCrypto::extractSalt(doc.content);
            _stored = doc.content;
            refresh();
            auto asking = askPassword(doc.content);
            const auto opened = co_await std::move(asking);
            if (!self) {
                co_return;
            }
            // Password, text and `_holdsText` are set together. After a dismissed dialog none of
            // them is, and save() refuses to send the empty editor.
            if (opened) {
                _password = opened->second;
                _editor->setPlainText(opened->first);
                _holdsText = true;
            }
        } else {
            // A plain document brings no salt, so a password set later is used without one from
            // here.
            _salt.reset();
            _editor->setPlainText(doc.content);
            _holdsText = true;
        }
    } catch (...) {
        // Whatever was thrown above ends here, a refusal by the account check included. The load
        // has then not raised `_holdsText`, so the error page cannot lead to a save.
        if (self) {
            _loadError = kEditorPageLoadFailed + errorMessage(std::current_exception());
        }
    }
    // Reached after success, failure and a dismissed dialog alike. `_loading` is lowered nowhere
    // else in the load, so save() also refuses while the password is being asked for.
    if (self) {
        _loading = false;
        refresh();
    }
}

void NoteEditorPage::learnerChanged()
{
    // Only a document with a password in hand is withdrawn. One without, whether plain or still
    // locked, is left as it is, and so is everything while the account still holds its session.
    if (!_password || _account.holds()) {
        return;
    }
    // Unlocked by the learner who has gone: the next one finds the document locked, as opened
    // without its password (a save is refused; "解除加密" asks for the password again).
    _password.reset();
    _editor->clear();
    // Has to fall together with the password: save() encrypts only while `_password` is set, so
    // otherwise it would skip the encryption and send the emptied editor over the stored text.
    _holdsText = false;
    refresh();
}

// Asks until a password opens `envelope` or the dialog is dismissed. No value means either a
// dismissal or no host to show the dialog on; callers treat both alike.
QCoro::Task<std::optional<std::pair<QString, QString>>> NoteEditorPage::askPassword(QString envelope)
{
    OverlayHost* host = _context.overlays ? _context.overlays : OverlayHost::of(this);
    if (!host) {
        co_return std::nullopt;
    }
    // The dialog's work outlives neither the dialog nor this call, but the page may close meanwhile:
    // the result travels through a shared cell rather than through the page.
    auto opened = std::make_shared<std::optional<std::pair<QString, QString>>>();
    NotePasswordRequest request { .title = kEditorPageLockedTitle,
        .message = kEditorPageLockedText,
        .confirmLabel = kEditorPageUnlockButton,
        .requireConfirm = false,
        .onSubmit = [crypto = _context.container->read(noteCryptoProvider), envelope, opened,
                        messages = QPointer<OverlayHost>(host)](QString password) {
            return editorPageUnlockAttempt(crypto, envelope, std::move(password), opened, messages);
        } };
    auto running = NotePasswordDialog::run(*host, std::move(request));
    const bool done = co_await std::move(running);
    if (!done) {
        co_return std::nullopt;
    }
    // Wrong passwords keep the dialog open, so a finished one means that an attempt has filled the
    // cell.
    co_return *opened;
}

// Sends the editor's text under the current title, encrypted first when the document is locked.
// Failures are reported in a message and not thrown, so setEncryption() and removeEncryption() can
// await it without a handler of their own.
QCoro::Task<> NoteEditorPage::save()
{
    const QPointer<NoteEditorPage> self = this;
    if (_loading || !_holdsText) {
        // The editor does not hold the document: sending it would replace the stored text.
        showMessage(kEditorPageNotLoaded);
        co_return;
    }
    // The text is taken once, before any wait; what is typed during the encryption or the request
    // is not part of this save.
    QString content = text();
    try {
        // A locked document without a password does not get this far, because its text is not
        // held. The plain branch therefore sends only documents that are not encrypted.
        if (_encrypted && _password) {
            auto encrypting = _context.container->read(noteCryptoProvider)->encrypt(content, *_password, _salt);
            content = co_await std::move(encrypting);
        }
        // The request below reads members of the page, so a page closed during the encryption ends
        // the save here with nothing sent.
        if (!self) {
            co_return;
        }
        auto updating = libraryServiceFor(_account)->updateDoc(_docId, content, _title);
        co_await std::move(updating);
        if (!self) {
            co_return;
        }
        showMessage(kEditorPageSaved);
        // Makes the learner's library list be read again, as the document it describes has just
        // changed.
        _context.container->invalidate(libraryItemsProvider({ _learner.key(), std::nullopt }));
    } catch (...) {
        // The editor keeps its text after a failure, so the save can be repeated.
        if (self) {
            showMessage(kEditorPageSaveFailed + errorText(std::current_exception()));
        }
    }
}

QCoro::Task<> NoteEditorPage::setEncryption()
{
    const QPointer<NoteEditorPage> self = this;
    OverlayHost* host = _context.overlays ? _context.overlays : OverlayHost::of(this);
    if (!host) {
        co_return;
    }
    // The dialog's work writes the password here, apart from the page, which may be closed while
    // the dialog is open.
    auto taken = std::make_shared<std::optional<QString>>();
    NotePasswordRequest request { .title = kEditorPageLockTitle,
        .message = kEditorPageLockText,
        .confirmLabel = kEditorPageLock,
        .requireConfirm = true,
        .onSubmit = [taken](QString password) { return editorPageTakePassword(taken, std::move(password)); } };
    auto running = NotePasswordDialog::run(*host, std::move(request));
    const bool done = co_await std::move(running);
    // Three ways to end without a change: the page is gone, the dialog was dismissed, or no
    // password was taken.
    if (!self || !done || !*taken) {
        co_return;
    }
    const QString password = **taken;
    // Trimming serves this test only. A password such as " abc " is used with its spaces, and
    // editorPageOpen() tries the typed form first, so it opens again.
    if (text::trim(password).isEmpty()) {
        co_return;
    }
    // Both are set before save(), which reads them to decide on the encryption. They stay set if
    // it fails, so the next save still encrypts.
    _encrypted = true;
    _password = password;
    refresh();
    auto saving = save();
    co_await std::move(saving);
}

QCoro::Task<> NoteEditorPage::removeEncryption()
{
    const QPointer<NoteEditorPage> self = this;
    // No password in hand means the document is locked and the editor lacks its text. It has to be
    // opened first, or the save below would have nothing to send; without a stored envelope there
    // is nothing to open.
    if (!_password) {
        if (!_stored) {
            co_return;
        }
        auto asking = askPassword(*_stored);
        const auto opened = co_await std::move(asking);
        if (!self || !opened) {
            co_return;
        }
        // The password that opened it is not kept, as the encryption is lifted right below.
        _editor->setPlainText(opened->first);
        _holdsText = true;
    }
    // Cleared before save(), which then takes its plain branch and stores the text unencrypted.
    // With a password already in hand this is reached without a question, since the editor holds
    // the text.
    _encrypted = false;
    _password.reset();
    refresh();
    auto saving = save();
    co_await std::move(saving);
}

} // namespace kestrine
