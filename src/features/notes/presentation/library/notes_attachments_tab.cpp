/*
 * Shows a note's attachments as rows and carries a tap through to its end: openOptions asks on a
 * bottom sheet, then preview or saveCopy reads the bytes and shows or writes them. Both read
 * through attachmentsReadBytes, which tries the note file store and then, for a learner who is not
 * local, the service. setSource must have named the note before a read starts, as the read works
 * on a copy of those fields. The coroutines can outlive the tab, so they watch it through a
 * QPointer and check it after waiting, before they use its members.
 */
#include "features/notes/presentation/library/notes_attachments_tab.h"

#include "core/async/run_on_worker.h"
#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_radii.h"
#include "core/design_system/widgets/button_variant.h"
#include "core/design_system/widgets/tappable_card.h"
#include "core/errors/app_failure.h"
#include "core/errors/error_text.h"
#include "core/errors/file_system_error.h"
#include "core/navigation/navigator.h"
#include "core/network/http_exception.h"
#include "core/persistence/app_database.h"
#include "core/persistence/single_row.h"
#include "core/session/account_guard.h"
#include "core/storage/app_paths.h"
#include "core/storage/storage_providers.h"
#include "features/notes/data/attachment_download.h"
#include "features/notes/notes_providers.h"
#include "features/notes/presentation/library/notes_attachment_kinds.h"
#include "features/notes/presentation/library/notes_attachment_preview.h"
#include "features/notes/presentation/library/notes_panel_list_view.h"
#include "features/notes/presentation/library/notes_right_panel_style.h"
#include "shared/images/image_decoding.h"
#include "shared/widgets/elided_label.h"
#include "shared/widgets/overlay_host.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrine {

namespace {

const QString kAttachmentsEmpty = QStringLiteral("暂无附件");
const QString kAttachmentsPreview = QStringLiteral("预览");
const QString kAttachmentsSave = QStringLiteral("保存到下载");
const QString kAttachmentsPreviewFailed = QStringLiteral("预览失败: ");
const QString kAttachmentsSaveFailed = QStringLiteral("下载失败: ");
const QString kAttachmentsSaved = QStringLiteral("已保存: ");
const QString kAttachmentsShowSaved = QStringLiteral("查看");
const QString kAttachmentsNotLocal = QStringLiteral("本地附件不存在");
const QString kAttachmentsNotOnService = QStringLiteral("附件尚未同步到服务端");
const QString kAttachmentsBadImage = QStringLiteral("无法识别的图片");

QLabel* attachmentsIcon(const QString& fileName, QWidget* parent)
{
    // The glyph is a character of the icon font, so the label shows it as text and depends on the
    // font set on the next line.
    auto* icon = new QLabel(QString(QChar(attachmentIconGlyph(fileName))), parent);
    icon->setFont(MaterialIcons::font(IconStyle::Filled, 24));
    icon->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(AppColors::css(rightpanel::kAttachmentAccent)));
    return icon;
}

QLabel* attachmentsSizeLabel(qint64 bytes, QWidget* parent)
{
    auto* size = new QLabel(formatAttachmentSize(bytes), parent);
    size->setObjectName(QStringLiteral("attachmentSize"));
    size->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; background: transparent;")
                            .arg(AppColors::css(rightpanel::kMutedText)));
    return size;
}

// One row of the list: icon, name with an optional subject below it, and size. Taps are left to
// the caller to connect.
TappableCard* attachmentsRow(const AttachmentInfo& attachment, QWidget* parent)
{
    auto* card = new TappableCard(parent);
    card->setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    row->addWidget(attachmentsIcon(attachment.fileName, card));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = new ElidedLabel(1, card);
    name->setObjectName(QStringLiteral("attachmentName"));
    name->setText(attachment.fileName);
    name->setColor(AppColors::color(rightpanel::kBodyText));
    texts->addWidget(name);
    // An absent and an empty subject are treated alike, so no blank second line is laid out.
    if (attachment.subject && !attachment.subject->isEmpty()) {
        auto* subject = new ElidedLabel(1, card);
        subject->setText(*attachment.subject);
        subject->setColor(AppColors::color(rightpanel::kMutedText));
        texts->addWidget(subject);
    }
    // The stretch gives the texts all spare width, which keeps the size at the right edge and
    // leaves the name to be elided when room runs out.
    row->addLayout(texts, 1);
    row->addWidget(attachmentsSizeLabel(attachment.fileSize, card));
    return card;
}

QPushButton* attachmentsSheetButton(char16_t glyph, const QString& label, QWidget* parent)
{
    auto* button = new QPushButton(label, parent);
    setButtonVariant(button, ButtonVariant::Tonal);
    button->setIcon(MaterialIcons::icon({ glyph }, AppColors::color(rightpanel::kAttachmentAccent)));
    button->setMinimumHeight(44);
    return button;
}

// The options sheet of one attachment; closes with the chosen action.
QWidget* attachmentsOptionsSheet(const AttachmentInfo& attachment)
{
    // Has no parent here; openOptions hands it straight to the overlay host.
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("attachmentOptions"));
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(20, 10, 20, 20);
    column->setSpacing(12);
    auto* handle = new QWidget(sheet);
    handle->setFixedSize(40, 4);
    handle->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 2px;").arg(AppColors::css(rightpanel::kSheetHandle)));
    column->addWidget(handle, 0, Qt::AlignHCenter);
    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    head->addWidget(attachmentsIcon(attachment.fileName, sheet));
    auto* name = new ElidedLabel(1, sheet);
    name->setText(attachment.fileName);
    head->addWidget(name, 1);
    head->addWidget(attachmentsSizeLabel(attachment.fileSize, sheet));
    column->addLayout(head);
    // Without a previewable ending the sheet offers saving only, so openOptions never gets
    // Choice::Preview for such a file.
    if (attachmentPreviewKind(attachment.fileName) != AttachmentPreviewKind::None) {
        QPushButton* preview = attachmentsSheetButton(icons::kVisibility, kAttachmentsPreview, sheet);
        preview->setObjectName(QStringLiteral("attachmentPreview"));
        // The std::any has to hold a Choice, the type openOptions asks the host for. The sheet is
        // the connection's context, so the handler goes with it.
        QObject::connect(preview, &QPushButton::clicked, sheet,
            [sheet] { OverlayHost::close(sheet, std::any(NotesAttachmentsTab::Choice::Preview)); });
        column->addWidget(preview);
    }
    QPushButton* save = attachmentsSheetButton(rightpanel::kIconFileDownload, kAttachmentsSave, sheet);
    save->setObjectName(QStringLiteral("attachmentSave"));
    QObject::connect(save, &QPushButton::clicked, sheet,
        [sheet] { OverlayHost::close(sheet, std::any(NotesAttachmentsTab::Choice::Save)); });
    column->addWidget(save);
    return sheet;
}

// Where a read finds an attachment's bytes, copied from the tab when the read starts: the panel
// builds its tabs again, so the tab may be gone before the read ends.
struct AttachmentsSource {
    // Not owned, and used only before the read first waits.
    ProviderContainer* container = nullptr;
    std::optional<QString> docId;
    qint64 articleId = 0;
    // The learner the panel was told of.
    AccountGuard learner;
    // When true, the note file store is the only place searched.
    bool localLearner = false;
};

// The service knows the article and the attachment by its own ids: a local row's ids never go there.
// Asked for the note's account only, and only while it still holds the session that `began` (the
// learner's guard when the read began) had; what comes after that session ended is not handed on.
QCoro::Task<QByteArray> attachmentsDownload(
    std::shared_ptr<ArticleSideDataStore> store, AccountGuard began, qint64 articleId, AttachmentInfo attachment)
{
    // Both ids start from the local side and are translated to the service's ids below; either can
    // stay empty, which ends the read before anything is requested.
    std::optional<qint64> serverArticleId;
    std::optional<AccountGuard> guard;
    // `articleId` is the id of a local row, with 0 for no article. In that case the server id and
    // the guard both stay empty, and the check on the ids below reports it.
    if (articleId > 0) {
        auto reading = selectSingle<ArticlesTable>(*store->database(), { .where = ArticlesTable::id == articleId });
        const std::optional<Article> article = co_await std::move(reading);
        serverArticleId = article ? ArticleSideDataStore::articleServerId(*article) : std::nullopt;
        // Narrows the guard to the account the note's row belongs to; an empty result means that
        // this read may not ask for it.
        guard = began.forRow(article ? article->userId : std::nullopt);
    }
    std::optional<qint64> serverAttachmentId = attachment.id;
    // A local row overrides the id carried by the attachment: if row 7 holds the server id 42,
    // then 42 is requested. If the row is gone or has no server id yet, the id becomes empty
    // instead of falling back to the local one.
    if (attachment.localRowId) {
        auto looking = selectSingle<AttachmentsTable>(
            *store->database(), { .where = AttachmentsTable::id == *attachment.localRowId });
        const std::optional<Attachment> row = co_await std::move(looking);
        serverAttachmentId = row ? row->serverAttachmentId : std::nullopt;
    }
    // Checked before the guard, so a note or attachment without a server id is reported as not
    // synchronised, and not as a change of account.
    if (!serverArticleId || !serverAttachmentId) {
        throw StateError(kAttachmentsNotOnService);
    }
    if (!guard) {
        // Another account's note (or the account that began the read has gone): nothing is asked.
        throw HttpException::accountChanged(QUrl());
    }
    auto downloading = libraryServiceFor(*guard)->downloadAttachment(*serverArticleId, *serverAttachmentId);
    QByteArray bytes = co_await std::move(downloading);
    // Asked again after the wait, because the session can end while the download runs; the bytes
    // must not be returned before this check.
    guard->requireToWrite();
    co_return bytes;
}

// The note file store first; else, unless the learner is local, the service.
QCoro::Task<QByteArray> attachmentsReadBytes(AttachmentsSource source, AttachmentInfo attachment)
{
    // Everything the read needs of the container is taken before the first suspension.
    const AccountGuard began = source.learner;
    // Null exactly for a local learner, who leaves by the throw below before the store would be
    // used. For others the shared pointer keeps the store alive across the waits, without going
    // back to the container.
    const std::shared_ptr<ArticleSideDataStore> store
        = source.localLearner ? nullptr : source.container->read(articleSideDataStoreProvider);
    if (source.docId) {
        auto resolving = resolveAttachmentBytes(*source.container, began, *source.docId, attachment.fileName);
        std::optional<QByteArray> bytes = co_await std::move(resolving);
        // Tests whether the file was found, not whether it has content: an empty file counts as
        // found and ends the read without a request.
        if (bytes) {
            co_return *bytes;
        }
    }
    // Reached when there is no document id or the file store has no such file.
    if (source.localLearner) {
        throw FileSystemError(kAttachmentsNotLocal, attachment.fileName);
    }
    auto downloading = attachmentsDownload(store, began, source.articleId, std::move(attachment));
    co_return co_await std::move(downloading);
}

} // namespace

NotesAttachmentsTab::NotesAttachmentsTab(PageContext context, QWidget* parent)
    : QWidget(parent)
    , _context(context)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _list = new NotesPanelListView(icons::kAttachFile, AppColors::color(rightpanel::kAttachmentAccent), this);
    layout->addWidget(_list);
}

// Only stores the values: the rows on screen stay, and a read already running keeps the source it
// was started with.
void NotesAttachmentsTab::setSource(
    std::optional<QString> docId, qint64 articleId, AccountGuard learner, bool localLearner)
{
    _docId = std::move(docId);
    _articleId = articleId;
    _learner = std::move(learner);
    _localLearner = localLearner;
}

void NotesAttachmentsTab::showMessage(const QString& message)
{
    // The rows are being replaced by a message, so the remembered list no longer stands for what
    // is on screen.
    _shown.reset();
    _list->showEmpty(message);
}

void NotesAttachmentsTab::setAttachments(const AsyncValue<std::vector<AttachmentInfo>>& attachments)
{
    showPanelList(*_list, attachments, _shown, kAttachmentsEmpty, [this](const std::vector<AttachmentInfo>& items) {
        std::vector<QWidget*> rows;
        for (const AttachmentInfo& attachment : items) {
            TappableCard* row = attachmentsRow(attachment, nullptr);
            // Each row captures its own copy of the attachment, so a later tap does not depend on
            // `items`. The returned task is dropped on purpose-free terms of QCoro: it starts at
            // once and goes on running without its task object.
            connect(row, &TappableCard::tapped, this, [this, attachment] { openOptions(attachment); });
            rows.push_back(row);
        }
        return rows;
    });
}

// The host given by the page context wins; otherwise it is looked up from the widget tree at each
// call. The result can be null, so callers test it before use.
OverlayHost* NotesAttachmentsTab::overlays() const
{
    return _context.overlays ? _context.overlays : OverlayHost::of(this);
}

// Takes the attachment by value because the coroutine goes on after the caller's argument may be
// gone; a reference could dangle after the first wait. The same holds for preview and saveCopy.
QCoro::Task<> NotesAttachmentsTab::openOptions(AttachmentInfo attachment)
{
    // Nothing in a coroutine keeps `this` alive, so the pointer is taken before the first wait and
    // turns null when the tab is destroyed.
    QPointer<NotesAttachmentsTab> self = this;
    OverlayHost* host = overlays();
    if (!host) {
        co_return;
    }
    auto asking = host->showBottomSheetFor<Choice>(attachmentsOptionsSheet(attachment));
    const std::optional<Choice> choice = co_await std::move(asking);
    // No choice means that the sheet was closed without picking an action. The tab is tested as
    // well, since both actions below are its members.
    if (!self || !choice) {
        co_return;
    }
    if (*choice == Choice::Preview) {
        co_await preview(std::move(attachment));
    } else {
        co_await saveCopy(std::move(attachment));
    }
}

// Reads the bytes, then takes one of two ways: PDF and text are shown directly, a picture is
// decoded first. Failures on the way, including the bad-image error thrown here, end in a single
// snack bar.
QCoro::Task<> NotesAttachmentsTab::preview(AttachmentInfo attachment)
{
    QPointer<NotesAttachmentsTab> self = this;
    try {
        // The source is built from the members before the wait, and the attachment is copied, not
        // moved, because its name is still needed afterwards to pick the preview.
        auto reading
            = attachmentsReadBytes({ _context.container, _docId, _articleId, _learner, _localLearner }, attachment);
        const QByteArray bytes = co_await std::move(reading);
        if (!self) {
            co_return;
        }
        if (attachmentPreviewKind(attachment.fileName) != AttachmentPreviewKind::Image) {
            showPreview(attachment, bytes);
            co_return;
        }
        // The bytes may come from the service: decoded off the UI thread, within a pixel limit.
        auto decoding = runOnWorker([bytes] { return decodeImageWithin(bytes, kImageMaxPixels, true); });
        const QImage image = co_await std::move(decoding);
        // Tested a second time: decoding is another wait during which the tab can go.
        if (!self) {
            co_return;
        }
        // Decoding reports failure by a null image; throwing turns it into the same message path
        // as a failed read.
        if (image.isNull()) {
            throw FormatError(kAttachmentsBadImage);
        }
        showImage(attachment.fileName, image);
    } catch (...) {
        // With the tab gone there is nowhere to report to, so the error is dropped. C++ does not
        // allow co_await inside a handler, so whatever is added here has to finish without
        // waiting.
        if (self) {
            if (OverlayHost* host = overlays()) {
                host->showSnackBar(kAttachmentsPreviewFailed + errorText(std::current_exception()));
            }
        }
    }
}

void NotesAttachmentsTab::showImage(const QString& fileName, const QImage& image)
{
    if (OverlayHost* host = overlays()) {
        // The height leaves 48 px of the host free but never falls below 120: a host 700 px high
        // gives 652, one of 100 px gives 120 and not 52.
        const QSize size(notesDialogWidth(*host, AppDimensions::kDialogMaxWidth), std::max(120, host->height() - 48));
        host->showDialog(new NotesImagePreview(image, fileName, size));
    }
}

void NotesAttachmentsTab::showPreview(const AttachmentInfo& attachment, const QByteArray& bytes)
{
    OverlayHost* host = overlays();
    switch (attachmentPreviewKind(attachment.fileName)) {
    case AttachmentPreviewKind::Image:
    case AttachmentPreviewKind::None:
        // Pictures go through showImage, which needs the decoded image and not the bytes; the
        // other kind has nothing to show.
        return;
    case AttachmentPreviewKind::Pdf: {
        if (!_context.navigator) {
            return;
        }
        const QString fileName = attachment.fileName;
        // The builder captures the bytes and the name by value, so the page can be made without
        // reaching back into the tab or the attachment.
        _context.navigator->pushView(
            [bytes, fileName](const PageContext& context) -> QWidget* {
                auto* page = new NotesPdfPreviewPage(bytes, fileName);
                // Taken from the context passed to the new page, not from the tab's own. The page
                // can ask to close much later, so the navigator is held weakly and tested before
                // the pop.
                QPointer<Navigator> navigator = context.navigator;
                QObject::connect(page, &NotesPdfPreviewPage::closeRequested, page, [navigator] {
                    if (navigator) {
                        navigator->pop();
                    }
                });
                return page;
            },
            this);
        return;
    }
    case AttachmentPreviewKind::Text:
        if (host) {
            const int width = notesDialogWidth(*host, AppDimensions::kDialogMaxWidth);
            host->showDialog(new NotesTextPreview(notesAttachmentText(bytes), attachment.fileName, width));
        }
        return;
    }
}

// Reads the bytes, asks for the downloads folder, writes the copy on a worker thread and reports
// its name. An error in any of these steps is shown as a failed download.
QCoro::Task<> NotesAttachmentsTab::saveCopy(AttachmentInfo attachment)
{
    QPointer<NotesAttachmentsTab> self = this;
    // Read while the tab certainly exists; the shared pointer then keeps the paths usable after
    // the first wait.
    const std::shared_ptr<AppPaths> paths = _context.container->read(appPathsProvider);
    try {
        auto reading
            = attachmentsReadBytes({ _context.container, _docId, _articleId, _learner, _localLearner }, attachment);
        const QByteArray bytes = co_await std::move(reading);
        // The last point at which a closed tab stops the save. From here on the copy is written
        // even if the tab goes, and only the message is left out.
        if (!self) {
            co_return;
        }
        auto locating = paths->downloads();
        const QString folder = co_await std::move(locating);
        const QString fileName = attachment.fileName;
        auto writing
            = runOnWorker([folder, fileName, bytes] { return writeAttachmentDownload(folder, fileName, bytes); });
        // The path comes from the writer and its file name can differ from the attachment's, so
        // the message is built from this path.
        const QString path = co_await std::move(writing);
        if (self) {
            showSaved(path);
        }
    } catch (...) {
        if (self) {
            if (OverlayHost* host = overlays()) {
                host->showSnackBar(kAttachmentsSaveFailed + errorText(std::current_exception()));
            }
        }
    }
}

void NotesAttachmentsTab::showSaved(const QString& path)
{
    OverlayHost* host = overlays();
    if (!host) {
        return;
    }
    // Keeps what follows the last slash: "/data/downloads/notes.pdf" is shown as "notes.pdf", and
    // a path without a slash is shown whole.
    const QString shown = path.section(QLatin1Char('/'), -1);
    host->showSnackBar(kAttachmentsSaved + shown,
        SnackBarOptions { // Stays until the learner dismisses it (or another message comes).
            .duration = std::nullopt,
            .action = SnackBarAction { kAttachmentsShowSaved, nullptr } });
}

} // namespace kestrine
