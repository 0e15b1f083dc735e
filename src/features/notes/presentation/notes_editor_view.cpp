/*
 * Shows one note either rendered or as editable text, and passes edits, saves, unlocking, recovery
 * and cloud sync between the widgets and a session object that holds the note's state. setNote()
 * opens a note in the session; the session's signals come back through onContentReplaced(),
 * onContentAdopted() and refresh(), which derives what is visible from the session and _preview.
 * Typed text goes the other way, from the field to the session's edit(), and reaches the preview
 * when that is showing or about to show. The constructor creates every widget before its first
 * refresh(), which uses them without null checks.
 */
#include "features/notes/presentation/notes_editor_view.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_typography.h"
#include "core/design_system/widgets/button_variant.h"
#include "core/providers/providers.h"
#include "features/notes/domain/note_markdown_dialect.h"
#include "features/notes/presentation/column/notes_column_messages.h"
#include "features/notes/presentation/editor/note_edit_field.h"
#include "features/notes/presentation/editor/note_editor_session.h"
#include "features/notes/presentation/editor/note_editor_style.h"
#include "features/notes/presentation/editor/note_locked_overlay.h"
#include "features/notes/presentation/editor/note_password_dialog.h"
#include "features/notes/presentation/widgets/note_preview_images.h"
#include "features/notes/presentation/widgets/note_preview_view.h"
#include "shared/widgets/alert_dialog.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/overlay_host.h"
#include "shared/widgets/styled_label.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <any>

namespace kestrine {

namespace {

namespace editor_style = note_editor_style;

const QString kEditorLoadFailed = QStringLiteral("加载失败: ");
const QString kEditorRetry = QStringLiteral("重试");
const QString kEditorSyncTooltip = QStringLiteral("同步到云端");
const QString kEditorSwitchedToEdit = QStringLiteral("已切换为编辑模式");
const QString kEditorSignInToSync = QStringLiteral("登录后即可将笔记同步到云端");
const QString kEditorQueued = QStringLiteral("已加入同步队列");
const QString kEditorDecryptFailed = QStringLiteral("解密失败：");
const QString kEditorSaveFailed = QStringLiteral("保存失败：");
const QString kEditorLeftUnwritten
    = QStringLiteral("刚才那篇笔记的修改没能写入文件，已暂时保留；再次打开它时会重新保存，退出程序前请先处理");
const QString kEditorRecoveredTitle = QStringLiteral("恢复未保存的修改");
const QString kEditorRecoveredMessage
    = QStringLiteral("上次程序结束时，这篇笔记有修改没能写入文件，已暂存在恢复文件里。要把这些修改恢复到笔记中吗？");
const QString kEditorRecoveredDiscard = QStringLiteral("丢弃");
const QString kEditorRecoveredRestore = QStringLiteral("恢复");

constexpr double kEditorMinFont = 12;
constexpr double kEditorMaxFont = 24;

QToolButton* editorRoundButton(char16_t glyph, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setFixedSize(editor_style::kRoundButtonSize, editor_style::kRoundButtonSize);
    button->setCursor(Qt::PointingHandCursor);
    button->setIconSize(QSize(20, 20));
    button->setIcon(MaterialIcons::icon({ glyph }, AppColors::color(editor_style::kRoundButtonIcon)));
    // The first arg() call fills %1 with half the button size, which makes the square a circle;
    // the second fills %2 to %4 in one go, and %4 serves both the ground and the border. The
    // checked rule shows only on a button made checkable, here the mode button.
    button->setStyleSheet(QStringLiteral("QToolButton { border-radius: %1px; border: 1px solid %2; background: %3; }"
                                         "QToolButton:checked { background: %4; border-color: %4; }")
                              .arg(editor_style::kRoundButtonSize / 2)
                              .arg(AppColors::color(editor_style::kRoundButtonBorder).name(),
                                  AppColors::color(editor_style::kRoundButtonGround).name(),
                                  AppColors::color(ColorScheme::light().primaryContainer).name()));
    return button;
}

} // namespace

NotesEditorView::NotesEditorView(
    ProviderContainer* container, std::shared_ptr<platform::UrlLauncher> launcher, QWidget* parent)
    : QWidget(parent)
    , _container(container)
    , _session(new NoteEditorSession(container, this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _saveError = styledLabel(QString(), AppTypography::Role::BodySmall, ColorScheme::light().error, this);
    _saveError->setObjectName(QStringLiteral("noteSaveError"));
    _saveError->setWordWrap(true);
    _saveError->setContentsMargins(16, 6, 16, 6);
    _saveError->hide();
    column->addWidget(_saveError);
    auto* pagesHost = new QWidget(this);
    column->addWidget(pagesHost, 1);
    _pages = new QStackedLayout(pagesHost);
    // The order in which pages are added fixes the indexes refresh() uses: 0 for loading, 1 for
    // failure and 2 for the content, which setupContent() adds last. A page inserted between them
    // would shift those numbers.
    auto* loading = new QWidget(this);
    auto* loadingColumn = new QVBoxLayout(loading);
    auto* spinner = new BusySpinner(32, 3, AppColors::color(ColorScheme::light().primary), loading);
    loadingColumn->addWidget(spinner, 0, Qt::AlignCenter);
    _pages->addWidget(loading);

    auto* failure = new QWidget(this);
    auto* failureColumn = new QVBoxLayout(failure);
    failureColumn->addStretch(1);
    auto* failureText
        = styledLabel(QString(), AppTypography::Role::BodyMedium, ColorScheme::light().onSurface, failure);
    failureText->setObjectName(QStringLiteral("noteLoadError"));
    failureText->setAlignment(Qt::AlignCenter);
    failureText->setWordWrap(true);
    failureColumn->addWidget(failureText);
    auto* retry = new QPushButton(kEditorRetry, failure);
    retry->setObjectName(QStringLiteral("noteRetryButton"));
    setButtonVariant(retry, ButtonVariant::Text);
    connect(retry, &QPushButton::clicked, _session, &NoteEditorSession::reload);
    failureColumn->addWidget(retry, 0, Qt::AlignCenter);
    failureColumn->addStretch(1);
    _pages->addWidget(failure);

    // Created before setupContent(), which gives it its parent, sets its font size and connects
    // its signals.
    _previewView = new NotePreviewView(container, std::move(launcher));
    setupContent();
    setupButtons();
    // The overlay is a child of the content area, so it covers the note and its buttons but leaves
    // the save failure line above them visible.
    _overlay = new NoteLockedOverlay(_content);
    connect(_overlay, &NoteLockedOverlay::unlockRequested, this, [this] { handleDecrypt(); });
    _overlay->hide();

    connect(_session, &NoteEditorSession::stateChanged, this, &NotesEditorView::refresh);
    connect(_session, &NoteEditorSession::contentReplaced, this, &NotesEditorView::onContentReplaced);
    connect(_session, &NoteEditorSession::contentAdopted, this, &NotesEditorView::onContentAdopted);
    connect(_session, &NoteEditorSession::recoveredTextFound, this, [this] { offerRecovered(); });
    connect(_session, &NoteEditorSession::leftUnwritten, this,
        [this] { notes_messages::showWarning(this, kEditorLeftUnwritten); });
    // The label is the receiver, so this connection ends with it. The sentence is written on each
    // state change, even while the failure page is hidden, so it is current whenever that page
    // comes up.
    connect(_session, &NoteEditorSession::stateChanged, failureText,
        [this, failureText] { failureText->setText(kEditorLoadFailed + _session->loadError().value_or(QString())); });
    // Without a container there is no learner to watch and the images get no guard. With one, the
    // callback moves the session and the preview images over to the new learner; the call after it
    // gives the images the learner present at construction.
    if (container) {
        _learner = LearnerWatcher(*container, this, [this] {
            _session->followLearner(_learner.key());
            _previewView->images()->setLearner(_learner.key().guard());
        });
        _previewView->images()->setLearner(_learner.key().guard());
    }
    refresh();
}

NotesEditorView::~NotesEditorView() = default;

void NotesEditorView::setupContent()
{
    _content = new QWidget(this);
    // The buttons and the locked overlay follow the content area, which the save failure line above
    // it resizes without resizing the view.
    _content->installEventFilter(this);
    _modes = new QStackedLayout(_content);
    _previewView->setParent(_content);
    _previewView->setFontSize(_fontSize);
    _modes->addWidget(_previewView);
    auto* fieldBox = new QWidget(_content);
    auto* fieldLayout = new QVBoxLayout(fieldBox);
    fieldLayout->setContentsMargins(16, 16, 16, 16);
    _field = new NoteEditField(fieldBox);
    _field->setFontSize(_fontSize);
    fieldLayout->addWidget(_field);
    _modes->addWidget(fieldBox);
    _pages->addWidget(_content);

    connect(_field, &NoteEditField::noteEdited, this, &NotesEditorView::onFieldEdited);
    connect(_field, &NoteEditField::noteCursorChanged, this, &NotesEditorView::onFieldCursorChanged);
    connect(_field, &NoteEditField::markerDeleteRequested, this, &NotesEditorView::deleteMarkerBlock);
    connect(_previewView, &NotePreviewView::tapped, this, &NotesEditorView::releaseSelection);
    connect(_previewView, &NotePreviewView::doubleTapped, this, &NotesEditorView::onPreviewDoubleTapped);
    connect(_previewView, &NotePreviewView::paragraphPressed, this, &NotesEditorView::onParagraphPressed);
    connect(_previewView, &NotePreviewView::previewSelectionChanged, this,
        [this](const QString& text) { _previewSelection = text; });
    connect(_previewView, &NotePreviewView::cardCloseRequested, this, &NotesEditorView::deleteCardBlock);
    connect(_previewView, &NotePreviewView::imageDeleteRequested, this, &NotesEditorView::deleteImageBlock);
    connect(_previewView, &NotePreviewView::imageEditRequested, this,
        [this](const NoteImageBlock& block) { editImageStyle(block); });
}

void NotesEditorView::setupButtons()
{
    _modeButton = editorRoundButton(editor_style::kIconEdit, _content);
    _modeButton->setObjectName(QStringLiteral("noteModeButton"));
    _modeButton->setCheckable(true);
    connect(_modeButton, &QToolButton::clicked, this, &NotesEditorView::togglePreview);
    _syncButton = editorRoundButton(editor_style::kIconCloudUpload, _content);
    _syncButton->setObjectName(QStringLiteral("noteSyncButton"));
    _syncButton->setToolTip(kEditorSyncTooltip);
    connect(_syncButton, &QToolButton::clicked, this, [this] { onManualSyncToCloud(); });
}

// Opening the same note again keeps the mode and a waiting focus request, while another note
// starts in preview and drops the request. The word and the mode are stored before open(), because
// the handler of a finished load reads the word and may set another mode.
void NotesEditorView::setNote(const QString& noteId, std::optional<qint64> folderId, const QString& wordToLocate)
{
    const bool same = noteId == _session->noteId();
    const bool wordChanged = wordToLocate != _wordToLocate;
    _wordToLocate = wordToLocate;
    if (same) {
        _session->open(noteId, folderId, _learner.key());
        // During a load the new word needs no call here, since onContentReplaced() passes on the
        // stored one when the text arrives.
        if (wordChanged && !_session->isLoading()) {
            _previewView->setWordToLocate(_wordToLocate, _preview);
        }
        return;
    }
    _preview = true;
    _focusPending.reset();
    _session->open(noteId, folderId, _learner.key());
    refresh();
}

// The request is tied to the note open now. If that note is still loading, it waits until a
// refresh() finds the load over; otherwise it is settled at once.
void NotesEditorView::focusWhenEditable()
{
    _focusPending = _session->noteId();
    takePendingFocus();
}

void NotesEditorView::takePendingFocus()
{
    if (!_focusPending || _session->isLoading()) {
        return;
    }
    // A request is used up at the first chance, whether or not the field could take the focus. If
    // the load ends in preview or with a locked note, it is dropped, so a later change of mode
    // does not find an old request.
    if (*_focusPending == _session->noteId() && !_preview && canWrite()) {
        _field->setFocus();
    }
    _focusPending.reset();
}

void NotesEditorView::onContentReplaced(bool preview)
{
    // The mode the session chose is set first, because the preview is told below whether it is the
    // visible side.
    _preview = preview;
    _field->setNoteText(_session->content());
    // The target is set on every load, in the one build of the load; only the preview scrolls to it.
    _previewView->setNote(_session->noteId(), _session->content(), _wordToLocate, _preview);
    refresh();
}

void NotesEditorView::onContentAdopted(bool whole)
{
    // The mode stays; the field keeps its cursor and history unless the whole text changed.
    if (whole) {
        _field->setNoteText(_session->content());
    } else {
        _field->adoptNoteText(_session->content());
    }
    // The preview gets the text even while hidden, so that switching to it later finds equal texts
    // in refreshPreview() and builds nothing again.
    _previewView->setNote(_session->noteId(), _session->content());
    refresh();
}

// The one test for whether the text may change: it decides the field's read-only state, whether a
// waiting focus request is granted and whether triggerSave() does anything. A single failing
// condition is enough to block all three.
bool NotesEditorView::canWrite() const
{
    return !_session->isLocked() && !_session->isLoading() && !_session->loadError() && !_session->noteId().isEmpty()
        && !_session->isHeldOutside() && !_session->isClosed();
}

void NotesEditorView::refresh()
{
    // Loading is tested before the error, so the spinner shows during a load even if the session
    // still reports an earlier failure.
    if (_session->isLoading()) {
        _pages->setCurrentIndex(0);
    } else if (_session->loadError()) {
        _pages->setCurrentIndex(1);
    } else {
        _pages->setCurrentIndex(2);
    }
    // The preview was added to this stack first and the field's box second, hence 0 and 1.
    _modes->setCurrentIndex(_preview ? 0 : 1);
    _field->setReadOnly(!canWrite());
    _modeButton->setChecked(_preview);
    _modeButton->setIcon(MaterialIcons::icon({ _preview ? editor_style::kIconEdit : editor_style::kIconVisibility },
        AppColors::color(_preview ? ColorScheme::light().primary : editor_style::kRoundButtonIcon)));
    _saveError->setText(kEditorSaveFailed + _session->saveError().value_or(QString()));
    _saveError->setVisible(_session->saveError().has_value() && !_session->isLoading());
    _overlay->setVisible(_session->isLocked());
    _overlay->setDecrypting(_session->isDecrypting());
    placeOverlays();
    // Comes last, so that the page, the mode and the read-only state are already settled when the
    // field may receive the focus.
    takePendingFocus();
}

void NotesEditorView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeOverlays();
}

bool NotesEditorView::eventFilter(QObject* watched, QEvent* event)
{
    // The resize is only observed here; the event still goes on to the content widget through the
    // base class.
    if (watched == _content && event->type() == QEvent::Resize) {
        placeOverlays();
    }
    return QWidget::eventFilter(watched, event);
}

void NotesEditorView::placeOverlays()
{
    const QRect area = _content->rect();
    // QRect::right() is the last pixel inside, one less than the width for an area starting at 0.
    // In an area 400 wide it is 399, and the + 1 makes x equal to 400 minus margin minus button
    // size, so exactly the margin stays free. The same holds for bottom().
    const int x = area.right() - editor_style::kRoundButtonMargin - editor_style::kRoundButtonSize + 1;
    const int syncY = area.bottom() - editor_style::kRoundButtonMargin - editor_style::kRoundButtonSize + 1;
    _syncButton->move(x, syncY);
    _modeButton->move(x, syncY - editor_style::kRoundButtonGap - editor_style::kRoundButtonSize);
    _modeButton->raise();
    _syncButton->raise();
    _overlay->setGeometry(area);
    // Raised after both buttons, so that a locked note covers them; the other order would leave
    // them clickable above the overlay.
    _overlay->raise();
}

void NotesEditorView::setPreview(bool preview)
{
    if (preview == _preview) {
        return;
    }
    _preview = preview;
    // Typing in edit mode does not update the preview, so it has to catch up before it is shown.
    if (_preview) {
        refreshPreview();
    }
    refresh();
}

void NotesEditorView::togglePreview()
{
    setPreview(!_preview);
    // The focus is set after setPreview(), when the stack has already brought the field forward.
    if (!_preview) {
        _field->setFocus();
    }
}

void NotesEditorView::onPreviewDoubleTapped()
{
    setPreview(false);
    _field->setFocus();
    showMessage(kEditorSwitchedToEdit, 1000);
}

void NotesEditorView::refreshPreview()
{
    // Compares with the field, which holds the latest typed text, and skips the rebuild when
    // nothing has changed.
    if (_previewView->noteText() != _field->noteText()) {
        _previewView->setNote(_session->noteId(), _field->noteText());
    }
}

void NotesEditorView::onFieldEdited(const QString& text)
{
    // When the session answers false, the preview is left as it is too.
    if (!_session->edit(text)) {
        return;
    }
    // In edit mode the rebuild is put off until setPreview(), which spares one for each keystroke.
    // An edit that arrives while the preview is showing must appear at once.
    if (_preview) {
        refreshPreview();
    }
}

void NotesEditorView::showMessage(const QString& text, int durationMs)
{
    // With no overlay host around the view, the message is dropped silently.
    if (OverlayHost* host = OverlayHost::of(this)) {
        SnackBarOptions options;
        options.duration = std::chrono::milliseconds(durationMs);
        host->showSnackBar(text, options);
    }
}

QCoro::Task<> NotesEditorView::syncToCloud()
{
    auto syncing = _session->syncToCloud();
    co_await std::move(syncing);
}

QString NotesEditorView::currentContent() const
{
    return _field->noteText();
}

QString NotesEditorView::currentTitle() const
{
    return noteTitleOf(_field->noteText(), _session->noteId());
}

bool NotesEditorView::isLocal() const
{
    return _session->isLocal();
}

void NotesEditorView::triggerSave()
{
    // Only schedules a save through the session, and does nothing for a note that cannot be
    // written, such as a locked or still loading one.
    if (canWrite()) {
        _session->scheduleSave();
    }
}

QCoro::Task<> NotesEditorView::onManualSyncToCloud()
{
    // Guards the message after the wait, since the view may be deleted while the sync is running.
    const QPointer<NotesEditorView> self = this;
    if (!_session->usesService()) {
        showMessage(kEditorSignInToSync, 4000);
        co_return;
    }
    auto syncing = syncToCloud();
    co_await std::move(syncing);
    if (self) {
        self->showMessage(kEditorQueued, 4000);
    }
}

QCoro::Task<> NotesEditorView::handleDecrypt()
{
    const QPointer<NotesEditorView> self = this;
    OverlayHost* host = OverlayHost::of(this);
    if (!host) {
        co_return;
    }
    auto showing = host->showDialogFor<QString>(new NotePasswordDialog());
    std::optional<QString> password = co_await std::move(showing);
    // A dismissed dialog and an empty password both end here without a message, and the session is
    // not asked to unlock.
    if (!self || !password || password->isEmpty()) {
        co_return;
    }
    auto unlocking = _session->unlock(*password);
    password->fill(QChar(0));
    // The result is the failure's text, or none on success. Success shows nothing here; the
    // overlay goes when a refresh() finds the session no longer locked.
    const std::optional<QString> failure = co_await std::move(unlocking);
    if (self && failure) {
        self->showMessage(kEditorDecryptFailed + *failure, 4000);
    }
}

QCoro::Task<> NotesEditorView::offerRecovered()
{
    const QPointer<NotesEditorView> self = this;
    OverlayHost* host = OverlayHost::of(this);
    if (!host || !_session->hasRecoveredText()) {
        co_return;
    }
    // Taken before the dialog opens, because the view may have moved to another note by the time
    // of the answer. The answer then still applies to the note it was asked about.
    const QString noteId = _session->noteId();
    // Dismissed without an answer, the text stays in its file and is offered at the next opening.
    auto asking = showAlertDialog(*host, kEditorRecoveredTitle, kEditorRecoveredMessage,
        { AlertAction { kEditorRecoveredDiscard, ButtonVariant::Text, false },
            AlertAction { kEditorRecoveredRestore, ButtonVariant::Filled, true } });
    // There are three outcomes: true restores, false discards, and none, which must not be treated
    // as false, because that would discard the text.
    const std::optional<bool> restore = resultAs<bool>(co_await std::move(asking));
    if (!self || !restore) {
        co_return;
    }
    if (*restore) {
        _session->acceptRecovered(noteId);
    } else {
        _session->discardRecovered(noteId);
    }
}

void NotesEditorView::adjustFontSize(double delta)
{
    // The clamped value is what is stored, so steps past a limit do not add up: 23 plus 2 becomes
    // 24, and a following step of minus 2 gives 22. Field and preview get the same size, so
    // switching modes keeps it.
    _fontSize = std::clamp(_fontSize + delta, kEditorMinFont, kEditorMaxFont);
    _field->setFontSize(_fontSize);
    _previewView->setFontSize(_fontSize);
}

} // namespace kestrine
