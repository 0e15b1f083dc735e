/*
 * Builds the publish form and carries a note from its fields to the service. A press on the button
 * reads the fields, uploads the cover if it has no usable address yet, creates the note with that
 * address, and then leaves the page. The cover is tracked by its file, the address it was uploaded
 * to and the account that address belongs to, and picking or removing a cover resets all three
 * together. Two flags, for uploading and publishing, keep these steps from overlapping. The page
 * can be destroyed during any wait, so each coroutine checks a weak pointer to it before touching
 * members again.
 */
#include "features/community/presentation/note_publish_page.h"

#include "core/async/run_on_worker.h"
#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/widgets/button_variant.h"
#include "core/errors/error_text.h"
#include "core/errors/file_system_error.h"
#include "core/navigation/locations.h"
#include "core/navigation/navigator.h"
#include "core/network/http_exception.h"
#include "core/providers/provider_container.h"
#include "core/session/file_dialog_providers.h"
#include "core/text/text_util.h"
#include "features/community/community_providers.h"
#include "features/community/data/community_service.h"
#include "features/community/presentation/community_style.h"
#include "features/community/presentation/note_publish_cover.h"
#include "shared/images/image_decoding.h"
#include "shared/widgets/centered_scroll_column.h"
#include "shared/widgets/drop_down_box.h"
#include "shared/widgets/editor_text.h"
#include "shared/widgets/long_run_wrap.h"
#include "shared/widgets/overlay_host.h"
#include "shared/widgets/page_frame.h"
#include "shared/widgets/styled_label.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTextBlock>
#include <QVBoxLayout>

namespace kestrine {

namespace {

const QString kPublishTitle = QStringLiteral("发布笔记");
const QString kPublishTitleField = QStringLiteral("标题");
const QString kPublishDescriptionField = QStringLiteral("简介");
const QString kPublishContentField = QStringLiteral("正文（支持 Markdown）");
const QString kPublishTagsField = QStringLiteral("标签（逗号分隔）");
const QString kPublishCoverHeading = QStringLiteral("封面图");
const QString kPublishTypeField = QStringLiteral("类型");
const QString kPublishTypeSingle = QStringLiteral("单篇笔记");
const QString kPublishTypePackage = QStringLiteral("合集（需先在笔记库选择文档）");
const QString kPublishPrice = QStringLiteral("价格 ¥");
const QString kPublishButton = QStringLiteral("发布");
const QString kPublishNeedsTitle = QStringLiteral("请填写标题");
const QString kPublishCoverFailed = QStringLiteral("封面上传失败，请重试");
const QString kPublishDone = QStringLiteral("已发布");
const QString kPublishFailed = QStringLiteral("发布失败：");
const QString kPublishImages = QStringLiteral("图片");
// These two are the item data of the type box: noteType returns them and createNote receives them,
// while the learner sees the labels above.
const QString kPublishSingle = QStringLiteral("SINGLE");
const QString kPublishPackage = QStringLiteral("PACKAGE");

constexpr char16_t kPublishIcon = 0xe255;
constexpr int kPublishFieldHeight = 44;

QLabel* publishCaption(const QString& text, QWidget* parent)
{
    return styledLabel(text, AppTypography::Role::BodySmall, ColorScheme::light().onSurfaceVariant, parent);
}

QLineEdit* publishLine(const QString& label, const std::optional<QString>& text, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setPlaceholderText(label);
    field->setMinimumHeight(kPublishFieldHeight);
    if (text) {
        field->setText(*text);
    }
    return field;
}

// The picture of a cover file, decoded within the image pixel cap; null when it cannot be read.
QImage publishReadImage(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return decodeImageWithin(file.readAll());
}

// Throws where publishReadImage returns null: a preview may be missing, but an unreadable file
// must not be uploaded as an empty one.
QByteArray publishReadBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw FileSystemError::of(QStringLiteral("Cannot open file"), file);
    }
    return file.readAll();
}

} // namespace

NotePublishPage::NotePublishPage(PageContext context, std::optional<QString> title, std::optional<QString> description,
    std::optional<QString> content, QWidget* parent)
    : QWidget(parent)
    , _context(context)
{
    QVBoxLayout* column = setupPageFrame(this, QStringLiteral("NotePublishPage"), kPublishTitle, _context.navigator);
    auto* scroll = new CenteredScrollColumn(QWIDGETSIZE_MAX, this);
    scroll->setObjectName(QStringLiteral("publishForm"));
    scroll->column()->addWidget(setupForm());
    column->addWidget(scroll, 1);

    // The fields exist only once setupForm has run, so the initial texts are set after it. A
    // missing text leaves its field empty.
    _title->setText(title.value_or(QString()));
    _description->setText(description.value_or(QString()));
    _content->setPlainText(content.value_or(QString()));
    fitContentHeight();
    setupHeldWork();
}

NotePublishPage::~NotePublishPage() = default;

QWidget* NotePublishPage::setupForm()
{
    const ColorScheme& scheme = ColorScheme::light();
    auto* form = new QWidget();
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // Puts the caption above its field and adds 10 px after the pair, on top of the column's own
    // spacing of 6. The cover and the price row carry their own headings and are added without it.
    auto addField = [column, form](const QString& label, QWidget* field) {
        column->addWidget(publishCaption(label, form));
        column->addWidget(field);
        column->addSpacing(10);
    };

    _title = publishLine(kPublishTitleField, std::nullopt, form);
    _title->setObjectName(QStringLiteral("publishTitle"));
    addField(kPublishTitleField, _title);
    _description = publishLine(kPublishDescriptionField, std::nullopt, form);
    _description->setObjectName(QStringLiteral("publishDescription"));
    addField(kPublishDescriptionField, _description);
    _content = new QPlainTextEdit(form);
    breakLongRunsAnywhere(_content);
    _content->setObjectName(QStringLiteral("publishContent"));
    _content->setPlaceholderText(kPublishContentField);
    // The height is set by fitContentHeight at each text change, so the layout must not stretch
    // the editor vertically.
    _content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(_content, &QPlainTextEdit::textChanged, this, &NotePublishPage::fitContentHeight);
    addField(kPublishContentField, _content);
    _tags = publishLine(kPublishTagsField, std::nullopt, form);
    _tags->setObjectName(QStringLiteral("publishTags"));
    addField(kPublishTagsField, _tags);

    auto* heading = styledLabel(kPublishCoverHeading, AppTypography::Role::TitleSmall, scheme.onSurface, form);
    // font() gives a copy, so the changed font has to be set back on the label.
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    column->addWidget(heading);
    _cover = new NotePublishCover(form);
    connect(_cover, &NotePublishCover::pickRequested, this, &NotePublishPage::pickCover);
    connect(_cover, &NotePublishCover::removeRequested, this, &NotePublishPage::removeCover);
    column->addWidget(_cover);
    column->addSpacing(10);

    _type = new DropDownBox(form);
    _type->setObjectName(QStringLiteral("publishType"));
    _type->addItem(kPublishTypeSingle, kPublishSingle);
    _type->addItem(kPublishTypePackage, kPublishPackage);
    _type->setMinimumHeight(kPublishFieldHeight);
    addField(kPublishTypeField, _type);
    column->addWidget(setupPriceRow(form));
    column->addSpacing(16);

    _publish = new QPushButton(kPublishButton, form);
    _publish->setObjectName(QStringLiteral("publishButton"));
    _publish->setIcon(MaterialIcons::icon({ kPublishIcon, IconStyle::Filled }, AppColors::color(scheme.onPrimary)));
    _publish->setMinimumHeight(48);
    _publish->setCursor(Qt::PointingHandCursor);
    setButtonVariant(_publish, ButtonVariant::Filled);
    connect(_publish, &QPushButton::clicked, this, &NotePublishPage::publish);
    column->addWidget(_publish);
    // The stretch takes up spare height, so that the fields stay together at the top of a tall
    // window.
    column->addStretch(1);
    return form;
}

QWidget* NotePublishPage::setupPriceRow(QWidget* parent)
{
    const ColorScheme& scheme = ColorScheme::light();
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(styledLabel(kPublishPrice, AppTypography::Role::BodyLarge, scheme.onSurface, box));
    _price = new QSlider(Qt::Horizontal, box);
    _price->setObjectName(QStringLiteral("publishPrice"));
    // The slider moves in whole steps, by arrow key and by page step alike, so the price is a
    // whole number from 0 to kMaxPrice, and 0 is a free note.
    _price->setRange(0, kMaxPrice);
    _price->setSingleStep(1);
    _price->setPageStep(1);
    _price->setValue(0);
    _price->setCursor(Qt::PointingHandCursor);
    // The theme's slider: a primary track up to a round primary handle, a pale one after it.
    _price->setStyleSheet(
        QStringLiteral("QSlider::groove:horizontal { height: 4px; border-radius: 2px; background: %1; }"
                       "QSlider::sub-page:horizontal { height: 4px; border-radius: 2px; background: %2; }"
                       "QSlider::handle:horizontal { width: 20px; height: 20px; margin: -8px 0; border-radius: 10px;"
                       " background: %2; }")
            .arg(AppColors::color(scheme.secondaryContainer).name(), AppColors::color(scheme.primary).name()));
    // The handle is 20 px high on a 4 px groove, so its margin of -8 px centres it: (20 - 4) / 2 =
    // 8. The minimum height leaves room for the handle beyond the groove.
    _price->setMinimumHeight(32);
    row->addWidget(_price, 1);
    // The label starts with "0" by hand, because the slider's value was set before valueChanged is
    // connected and no signal brings the first number.
    _priceValue = styledLabel(QStringLiteral("0"), AppTypography::Role::BodyLarge, scheme.onSurface, box);
    _priceValue->setObjectName(QStringLiteral("publishPriceValue"));
    _priceValue->setMinimumWidth(32);
    _priceValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(_priceValue);
    connect(_price, &QSlider::valueChanged, this, [this](int value) {
        _priceValue->setText(QString::number(value));
        _price->setToolTip(QString::number(value));
    });
    return box;
}

void NotePublishPage::fitContentHeight()
{
    // Grows with its lines up to eight, then scrolls.
    const QFontMetrics metrics(_content->font());
    // The document of a QPlainTextEdit measures its height in lines, not pixels, hence the
    // multiplication by the line spacing below. With a spacing of 20, a document margin of 4 and
    // no contents margins, three lines give 60 + 8 + 16 = 84 px, and twelve lines are held to
    // eight and give 184 px. An empty text counts as one line.
    const int lines = std::clamp(int(_content->document()->size().height()), 1, kContentMaxLines);
    const QMargins margins = _content->contentsMargins();
    const int frame = int(_content->document()->documentMargin() * 2) + margins.top() + margins.bottom();
    _content->setFixedHeight(std::max(kPublishFieldHeight, lines * metrics.lineSpacing() + frame + 16));
}

QString NotePublishPage::noteType() const
{
    return _type->currentData().toString();
}

// A plain slot that starts the coroutine and does not wait for it. The cover must not change while
// its bytes are being sent.
void NotePublishPage::pickCover()
{
    if (_uploading) {
        return;
    }
    runPickCover();
}

QCoro::Task<> NotePublishPage::runPickCover()
{
    if (!_context.container) {
        co_return;
    }
    std::shared_ptr<platform::FileSelector> selector = _context.container->read(fileSelectorProvider);
    if (!selector) {
        co_return;
    }
    // The file dialog may stay open after the page has gone, so members are touched again only
    // once this pointer has been checked.
    QPointer<NotePublishPage> self = this;
    platform::FileDialogOptions options;
    options.purpose = FileDialogPurpose::kPictures;
    options.filters.push_back({ kPublishImages,
        { QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("gif"),
            QStringLiteral("webp"), QStringLiteral("bmp") } });
    QCoro::Task<std::optional<QString>> picking = selector->openFile(options);
    const std::optional<QString> path = co_await std::move(picking);
    // No path means the dialog was cancelled, and the present cover stays. The upload flag is
    // tested a second time because a publish may have begun while the dialog was open; the new
    // pick is then dropped.
    if (!self || !path || _uploading) {
        co_return;
    }
    // A new picture is uploaded again at the next publish.
    _coverFile = *path;
    _coverAddress.clear();
    _coverFor = AccountGuard();
    // Marks the cover as chosen at once, without a picture, so the remove button shows while the
    // file is still being decoded. The file path is set before loadCoverImage starts, which
    // compares against it.
    _cover->setCover(true);
    loadCoverImage(*path);
}

// The path is taken by value, as the coroutine and the worker's lambda both use it after the
// caller has returned.
QCoro::Task<> NotePublishPage::loadCoverImage(QString path)
{
    QPointer<NotePublishPage> self = this;
    QCoro::Task<QImage> reading = runOnWorker([path] { return publishReadImage(path); });
    const QImage image = co_await std::move(reading);
    // A late picture is dropped if the cover has changed since: when A is picked and then B, A's
    // result no longer matches the file. The same holds after a removal, which empties the path.
    if (self && _coverFile == path) {
        _cover->setCover(true, image);
    }
}

void NotePublishPage::removeCover()
{
    if (_uploading) {
        return;
    }
    _coverFile.clear();
    _coverAddress.clear();
    _coverFor = AccountGuard();
    _cover->setCover(false);
}

// Sends the chosen file and keeps the address together with the account it was uploaded for. The
// result is true only when there is an address to publish with; false ends the publish. The
// account and the service come from the caller, so the cover goes out for the same learner as the
// note.
QCoro::Task<bool> NotePublishPage::uploadCover(AccountGuard account, std::shared_ptr<DiscussRemoteService> service)
{
    QPointer<NotePublishPage> self = this;
    const QString path = _coverFile;
    setUploading(true);
    QString address;
    // The failure is kept until after the catch, so that the check for the page and the release of
    // the lock are written once for both success and failure.
    std::exception_ptr failure;
    try {
        QCoro::Task<QByteArray> reading = runOnWorker([path] { return publishReadBytes(path); });
        QByteArray bytes = co_await std::move(reading);
        // Only the last part of the path is sent as the name, "c.png" for "/a/b/c.png", and not
        // the learner's folders.
        QCoro::Task<QString> sending = service->uploadCoverImage(QFileInfo(path).fileName(), std::move(bytes));
        address = co_await std::move(sending);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return false;
    }
    setUploading(false);
    if (failure) {
        // When the account has gone, choosing another picture or trying again would not help, so
        // that cause is named; other failures get the general cover message.
        showSnackBar(AccountGuard::isAccountGone(failure) ? kPublishFailed + errorText(failure) : kPublishCoverFailed);
        co_return false;
    }
    // An address that came after its learner had gone is kept for nobody, and the note not sent.
    if (!account.holds()) {
        showSnackBar(kPublishFailed + HttpException::accountChanged(QUrl()).sentence());
        co_return false;
    }
    if (_coverFile == path) {
        _coverAddress = address;
        _coverFor = account;
    }
    co_return !_coverAddress.isEmpty();
}

void NotePublishPage::publish()
{
    if (_publishing) {
        return;
    }
    runPublish();
}

// Runs one publish from the press to leaving the page. The order matters: the fields are read
// before the first wait, the cover is uploaded before the note that needs its address, and the
// page is left only after the note was created. Each early end after setPublishing(true) releases
// the button, unless the page itself has gone.
QCoro::Task<> NotePublishPage::runPublish()
{
    if (_publishing || !_context.container) {
        co_return;
    }
    // Trimmed before the test, so a title of spaces alone is refused too.
    const QString title = text::trim(_title->text());
    if (title.isEmpty()) {
        showSnackBar(kPublishNeedsTitle);
        co_return;
    }
    // The note as it stands at the press.
    const QString content = text::trim(editorText(*_content));
    const QString description = text::trim(_description->text());
    const double price = double(_price->value());
    const QString tags = text::trim(_tags->text());
    const QString type = noteType();
    QPointer<NotePublishPage> self = this;
    // The key is taken once, at the press. The guard, the service and the draft marked as saved at
    // the end all come from it, so one publish stays with one learner even if the session changes
    // during the waits.
    const LearnerKey learner = _learner.key();
    const AccountGuard account = learner.guard();
    const std::shared_ptr<DiscussRemoteService> service = discussServiceFor(account);
    // Set before the first wait, so a second press finds the flag and sends no second note.
    setPublishing(true);
    // A cover uploaded for a learner who has gone is theirs: it is uploaded again.
    if (!_coverAddress.isEmpty() && !_coverFor.holds()) {
        _coverAddress.clear();
    }
    // An address from an earlier try is used again: if the upload went through but createNote
    // failed, the next press sends just the note, as long as the same account still holds.
    if (!_coverFile.isEmpty() && _coverAddress.isEmpty() && !_uploading) {
        QCoro::Task<bool> uploading = uploadCover(account, service);
        const bool uploaded = co_await std::move(uploading);
        if (!self) {
            co_return;
        }
        if (!uploaded) {
            setPublishing(false);
            co_return;
        }
    }
    // Without an address (no cover, or removed) the note goes without the cover key.
    const std::optional<QString> cover = _coverAddress.isEmpty() ? std::nullopt : std::optional<QString>(_coverAddress);
    bool published = false;
    QString failure;
    try {
        // The answer's note is not used; reaching the line after the wait is what counts as
        // published. An exception skips it and leaves the error text for the snack bar.
        QCoro::Task<DiscussNote> creating = service->createNote(title, content, cover, description, price, tags, type);
        co_await std::move(creating);
        published = true;
    } catch (...) {
        failure = kPublishFailed + errorText(std::current_exception());
    }
    if (!self) {
        co_return;
    }
    // The button is enabled again before the outcome is looked at, so after a failure the learner
    // can press again with the fields unchanged.
    setPublishing(false);
    if (!published) {
        showSnackBar(failure);
        co_return;
    }
    _published = true;
    if (_held) {
        // A draft kept of it meanwhile is spent.
        _held->saved(learner);
    }
    // Shown before leaving, because showSnackBar may have to look for its host from this page,
    // which the navigation can take away.
    showSnackBar(kPublishDone);
    if (_context.navigator) {
        // Goes back to the page below if there is one; when this page was opened with nothing
        // under it, the community page takes its place.
        if (_context.navigator->canPop()) {
            _context.navigator->pop();
        } else {
            _context.navigator->go(locations::community());
        }
    }
}

// The flag and the lock of the cover box change together: the flag stops the page's own pick and
// remove, the lock stops the box from asking for them.
void NotePublishPage::setUploading(bool uploading)
{
    _uploading = uploading;
    _cover->setLocked(uploading);
}

void NotePublishPage::setPublishing(bool publishing)
{
    _publishing = publishing;
    _publish->setEnabled(!publishing);
}

void NotePublishPage::showSnackBar(const QString& text)
{
    // Prefers the host given in the context, else looks for one from this widget. Without either,
    // the message is dropped.
    if (OverlayHost* host = _context.overlays ? _context.overlays : OverlayHost::of(this)) {
        host->showSnackBar(text);
    }
}

} // namespace kestrine
