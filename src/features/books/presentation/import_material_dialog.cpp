/*
 * Adds a material to the local store, or edits one already there, through a modal form. Most
 * choices of the learner land in a member first, and refresh() then derives what the widgets show
 * from those members, so new state belongs there too. Picking files, loading the cover and saving
 * are coroutines that may outlast the dialog, so they hold a QPointer to it and test it before
 * touching a member after a wait. The busy flag keeps a save and an address lookup apart. A save
 * copies the form first and works on the copies, then closes the dialog with a note for the
 * learner.
 */
#include "features/books/presentation/import_material_dialog.h"

#include "core/async/run_on_worker.h"
#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_typography.h"
#include "core/design_system/widgets/button_variant.h"
#include "core/errors/app_failure.h"
#include "core/errors/error_text.h"
#include "core/providers/provider_container.h"
#include "core/session/file_dialog_providers.h"
#include "core/text/text_util.h"
#include "features/books/books_providers.h"
#include "features/books/domain/picked_file.h"
#include "features/books/presentation/import_material_parts.h"
#include "shared/images/image_decoding.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/overlay_host.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>

namespace kestrine {

namespace {

const QString kImportLocalBook = QStringLiteral("本地上传");
const QString kImportLocalArticle = QStringLiteral("文件上传");
const QString kImportKeepFile = QStringLiteral("本地素材文件保持不变，编辑仅修改信息");
const QString kImportDropLine = QStringLiteral("拖拽文件到此处，或 ");
const QString kImportPickLink = QStringLiteral("点击选择文件");
const QString kImportFormats = QStringLiteral("支持 EPUB / PDF / TXT，最大 50MB");
const QString kImportBookUrlHint = QStringLiteral("https://example.com/book.epub");
const QString kImportArticleUrlHint = QStringLiteral("https://example.com/article");
const QString kImportConfirm = QStringLiteral("确定");
const QString kImportNeedUrl = QStringLiteral("请输入链接地址");
const QString kImportNeedName = QStringLiteral("请输入素材名称");
const QString kImportNeedFile = QStringLiteral("请选择要导入的文件");
const QString kImportPickFailed = QStringLiteral("无法选择文件，请检查系统隐私设置");
const QString kImportPickCoverFailed = QStringLiteral("无法选择封面图片");
// This prefix and the next end in a colon and a space because save() appends the error's own text
// directly after them.
const QString kImportAddFailed = QStringLiteral("导入失败: ");
const QString kImportSaveFailed = QStringLiteral("保存失败: ");
const QString kImportFileTypes = QStringLiteral("素材文件");
// Only the count goes into %1; unreadableNote() appends the chapter names after the closing colon.
const QString kImportUnreadable = QStringLiteral("%1 个章节的文字无法识别，已跳过：");
const QString kImportUnreadableToc = QStringLiteral("目录「%1」的文字无法识别，各章标题取自章节本身");
const QString kImportPartlyUnreadable = QStringLiteral("%1 个章节中有无法识别的文字，已显示为“\uFFFD”：");
const QString kImportNoteSeparator = QStringLiteral("；");
const QString kImportMoreChapters = QStringLiteral("等");
const QString kImportImageTypes = QStringLiteral("图片");

// refresh() wraps each icon in a single QChar, which is one UTF-16 unit, so a code point above
// U+FFFF would not fit here.
constexpr char16_t kImportUploadIcon = 0xe2c6; // file_upload
constexpr char16_t kImportDocumentIcon = 0xe873;

// The text after the last "." of a file's own name, as written; "" without one.
QString importExtensionOf(const QString& fileName)
{
    // The last dot counts: "a.tar.gz" gives "gz", and a name that ends in a dot gives "" just like
    // one without a dot.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : fileName.mid(dot + 1);
}

} // namespace

ImportMaterialDialog::ImportMaterialDialog(
    PageContext context, std::optional<LearningMaterial> material, QWidget* parent)
    : QWidget(parent)
    , _context(context)
    , _material(std::move(material))
{
    setObjectName(QStringLiteral("importMaterialDialog"));
    if (_context.container) {
        // The held work is told before the dialog closes, while the fields still hold what was
        // typed. _held is created by setupHeldWork() under the same container check, so it is set
        // once the constructor has ended.
        _learner = LearnerWatcher(*_context.container, this, [this] {
            _held->learnerChanged();
            OverlayHost::close(this);
        });
    }
    // The order matters: the layout makes the widgets that fillFrom() writes to, and refresh()
    // shows the members it set. setupHeldWork() comes last because it records the entries as the
    // opening state; taken before fillFrom(), that record would make the stored values of an
    // edited material look like unsaved typing.
    setupLayout();
    if (_material) {
        fillFrom(*_material);
    }
    refresh();
    showCover();
    setupHeldWork();
}

ImportMaterialDialog::~ImportMaterialDialog() = default;

QCoro::Task<std::optional<QString>> ImportMaterialDialog::show(
    PageContext context, std::optional<LearningMaterial> material)
{
    // Without an overlay host there is nowhere to show the dialog, and the caller gets the same
    // answer as for a dialog closed without a save.
    if (!context.overlays) {
        co_return std::nullopt;
    }
    auto* dialog = new ImportMaterialDialog(context, std::move(material));
    auto shown = context.overlays->showDialogFor<QString>(dialog, DialogOptions { .barrierDismissible = false });
    const std::optional<QString> saved = co_await std::move(shown);
    co_return saved;
}

// Builds up to three sentences in a fixed order (table of contents, chapters left out, chapters
// partly readable) and joins them. With nothing to report the list stays empty and the result is
// "", which show() hands on as a save with nothing to add.
QString ImportMaterialDialog::unreadableNote(
    const QStringList& chapters, const std::optional<QString>& toc, const QStringList& partlyUnreadable)
{
    // A few names tell which; a book with many such pages is named by its first ones.
    const auto named = [](const QString& sentence, const QStringList& pages) {
        // With five pages the sentence says 5, names the first three and ends in the "and more"
        // word; with two it names both and adds nothing.
        constexpr qsizetype kNamed = 3;
        QString names;
        for (const QString& page : pages.mid(0, kNamed)) {
            names += QStringLiteral("「%1」").arg(page);
        }
        if (pages.size() > kNamed) {
            names += kImportMoreChapters;
        }
        // The count is filled in before the names are added, so a chapter title that itself
        // contains "%1" is left as it is.
        return sentence.arg(pages.size()) + names;
    };
    QStringList notes;
    if (toc) {
        notes.append(kImportUnreadableToc.arg(*toc));
    }
    if (!chapters.isEmpty()) {
        notes.append(named(kImportUnreadable, chapters));
    }
    if (!partlyUnreadable.isEmpty()) {
        notes.append(named(kImportPartlyUnreadable, partlyUnreadable));
    }
    return notes.join(kImportNoteSeparator);
}

QString ImportMaterialDialog::normalizedUrl(const QString& text)
{
    const QString trimmed = text::trim(text);
    if (trimmed.isEmpty()) {
        return trimmed;
    }
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) {
        return QStringLiteral("https://") + trimmed;
    }
    return trimmed;
}

QString ImportMaterialDialog::nameWithoutExtension(const QString& fileName)
{
    QString extension = importExtensionOf(fileName);
    if (extension.isEmpty()) {
        extension = QStringLiteral("epub");
    }
    QString name = fileName;
    // remove() takes out each occurrence and minds the case, which is why the extension is used as
    // written: "Novel.EPUB" gives "Novel", and "a.txt.txt" gives "a".
    return name.remove(QLatin1Char('.') + extension);
}

QString ImportMaterialDialog::errorText() const
{
    // isVisible() is also false while a parent is hidden, so the text reads back only when the
    // dialog itself is on screen.
    return _error->isVisible() ? _error->text() : QString();
}

// Only sets fields and members; the caller must run refresh() and showCover() afterwards for the
// segments, panels and cover to follow.
void ImportMaterialDialog::fillFrom(const LearningMaterial& material)
{
    _name->setText(material.name);
    _author->setText(material.author.value_or(QString()));
    _description->setPlainText(material.description);
    if (!material.category.isEmpty()) {
        // The category is kept apart from the box, so one that has no matching item there is still
        // held and passed on by save().
        _category = material.category;
        for (int i = 0; i < _categoryBox->count(); ++i) {
            if (_categoryBox->itemData(i).toString() == material.category) {
                _categoryBox->setCurrentIndex(i);
            }
        }
    }
    // Anything but exactly "PUBLIC" falls back to personal, so an unexpected value cannot make a
    // material public.
    _scope = material.scope == QLatin1String("PUBLIC") ? QStringLiteral("PUBLIC") : QStringLiteral("PERSONAL");
    _type = material.isBook() ? MaterialType::book : MaterialType::article;
    if (material.sourceType == QLatin1String("remote_url")) {
        _source = ImportSourceType::url;
        _url->setText(material.url.isEmpty() ? material.originalFileUrl : material.url);
    }
    _existingCover = material.coverUrl;
}

// Switching the source only changes which panel is visible. The picked file and the typed address
// both stay, and save() decides by _source which one it uses.
void ImportMaterialDialog::setSource(ImportSourceType source)
{
    _source = source;
    refresh();
}

void ImportMaterialDialog::setType(MaterialType type)
{
    _type = type;
    refresh();
}

void ImportMaterialDialog::setScope(const QString& scope)
{
    _scope = scope;
    refresh();
}

// Besides the buttons and spinners that refresh() derives from it, the flag makes save() and
// lookUpUrl() return early and stops heldEntries() from keeping a draft.
void ImportMaterialDialog::setBusy(bool busy)
{
    _busy = busy;
    refresh();
}

void ImportMaterialDialog::setError(const QString& text)
{
    _error->setText(text);
    _error->setVisible(!text.isEmpty());
    if (text.isEmpty()) {
        return;
    }
    // The error line sits below the form: the column is laid out again at once and scrolled so
    // that the learner sees why nothing happened.
    _body->layout()->activate();
    // Sent and not posted: the scroll area handles it before the next call, whereas a posted event
    // would wait for the event loop and the scrolling would go by the old size.
    QEvent relayout(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(_scroll, &relayout);
    _scroll->ensureWidgetVisible(_error);
}

// Forgets the file but leaves the name alone, even when pickFile() filled it in from that file.
void ImportMaterialDialog::clearFile()
{
    _file.reset();
    _fileSize = 0;
    refresh();
}

void ImportMaterialDialog::removeNewCover()
{
    // Only the new choice is dropped. _existingCover is untouched, so showCover() goes back to the
    // stored cover of an edited material.
    _coverFile.reset();
    showCover();
    refresh();
}

// Brings the widgets in line with the members, and can be run at any time after setupLayout(). The
// file panel has three forms, tested in this order: editing (the file is fixed), a file picked,
// and the invitation to pick one.
void ImportMaterialDialog::refresh()
{
    const bool book = _type == MaterialType::book;
    const bool editing = _material.has_value();
    _bookSegment->setSelected(book);
    _articleSegment->setSelected(!book);
    _localTab->setText(book ? kImportLocalBook : kImportLocalArticle);
    _localTab->setSelected(_source == ImportSourceType::localFile);
    _urlTab->setSelected(_source == ImportSourceType::url);
    _personal->setSelected(_scope == QLatin1String("PERSONAL"));
    _public->setSelected(_scope == QLatin1String("PUBLIC"));
    _cover->setBook(book);
    _removeCover->setVisible(_coverFile.has_value());

    _filePanel->setVisible(_source == ImportSourceType::localFile);
    _urlPanel->setVisible(_source == ImportSourceType::url);
    _url->setPlaceholderText(book ? kImportBookUrlHint : kImportArticleUrlHint);
    _urlSpinner->setVisible(_busy);
    if (editing) {
        _fileIcon->setVisible(false);
        _fileText->setTextFormat(Qt::PlainText);
        _fileText->setText(kImportKeepFile);
        _fileHint->setVisible(false);
        _clearFile->setVisible(false);
        _filePanel->setCursor(Qt::ArrowCursor);
    } else if (_file) {
        _fileIcon->setVisible(true);
        _fileIcon->setText(QString(QChar(kImportDocumentIcon)));
        // The format is set again in each branch because the last one switches the label to rich
        // text; a file name containing "<b>" must show as those characters.
        _fileText->setTextFormat(Qt::PlainText);
        _fileText->setText(pickedFileName(*_file));
        // The size is in bytes, so 1536 becomes 1.5 KB.
        _fileHint->setText(text::toFixed(double(_fileSize) / 1024.0, 1) + QStringLiteral(" KB"));
        _fileHint->setVisible(true);
        _clearFile->setVisible(true);
        _filePanel->setCursor(Qt::ArrowCursor);
    } else {
        _fileIcon->setVisible(true);
        _fileIcon->setText(QString(QChar(kImportUploadIcon)));
        // Fixed texts only: nothing from outside is read as markup here.
        _fileText->setTextFormat(Qt::RichText);
        _fileText->setText(kImportDropLine.toHtmlEscaped()
            + QStringLiteral("<span style=\"color:%1\">%2</span>")
                  .arg(AppColors::color(AppColors::kBrand).name(), kImportPickLink.toHtmlEscaped()));
        _fileHint->setText(kImportFormats);
        _fileHint->setVisible(book);
        _clearFile->setVisible(false);
        _filePanel->setCursor(Qt::PointingHandCursor);
    }
    // _close is not disabled here, so the dialog can still be closed while a save runs; save() is
    // written for that.
    _cancel->setEnabled(!_busy);
    _confirm->setEnabled(!_busy);
    _confirm->setText(_busy ? QString() : kImportConfirm);
    _confirmSpinner->setVisible(_busy);
}

void ImportMaterialDialog::showCover()
{
    // Raised before loadCover() starts, which copies the number at once. Any load begun earlier
    // then holds an older number and drops its image.
    ++_coverGeneration;
    loadCover(_coverFile, _coverFile ? std::nullopt : _existingCover);
}

QCoro::Task<> ImportMaterialDialog::loadCover(std::optional<QString> newFile, std::optional<QString> existing)
{
    QPointer<ImportMaterialDialog> self = this;
    const int generation = _coverGeneration;
    // A newly picked file wins and is read directly; only a stored cover goes through the
    // service's check, which may give no path.
    std::optional<QString> path = newFile;
    if (!path && existing && _context.container) {
        // A stored cover is shown only from inside the covers folder.
        const std::shared_ptr<MaterialLocalService> store
            = _context.container->read(materialLocalServiceProvider(_learner.key()));
        auto checking = store->readableCover(existing);
        path = co_await std::move(checking);
        if (!self) {
            co_return;
        }
    }
    QImage image;
    if (path) {
        const QString file = *path;
        // The lambda owns a copy of the path and touches nothing of the dialog, since it runs on
        // another thread and may finish after the dialog is gone.
        QCoro::Task<QImage> decoding = runOnWorker([file] { return decodeImageFile(file); });
        image = co_await std::move(decoding);
    }
    // If file A is picked and then B, A carries an older generation; should its decoding end last,
    // it stops here and B stays on screen. The pointer is tested first because the generation is a
    // member.
    if (!self || generation != _coverGeneration) {
        co_return;
    }
    // Without a path the image is still null and is handed over all the same, so the box does not
    // keep the picture it had before.
    _cover->setImage(image);
}

void ImportMaterialDialog::showProgress(int done, int total)
{
    // A range of 0 to 0 would turn the bar into Qt's endless busy indicator, so a total of 0 is
    // shown as 1.
    _progress->setRange(0, std::max(total, 1));
    _progress->setValue(done);
    _progress->setVisible(true);
}

// Leaving the address field starts the lookup but the event passes on, as the field needs it for
// its own focus handling. A click on the file panel is consumed, and counts only for a new
// material with no file yet.
bool ImportMaterialDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _url && event->type() == QEvent::FocusOut) {
        startLookUp();
    } else if (watched == _filePanel && event->type() == QEvent::MouseButtonRelease && !_material && !_file) {
        startPickFile();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// This and the next three starters drop the returned task. The coroutine runs on without an owner,
// so it has to deal with its own errors and with the dialog's end.
void ImportMaterialDialog::startPickFile()
{
    pickFile();
}

void ImportMaterialDialog::startPickCover()
{
    pickCover();
}

void ImportMaterialDialog::startLookUp()
{
    lookUpUrl();
}

void ImportMaterialDialog::startSave()
{
    save();
}

QCoro::Task<> ImportMaterialDialog::pickFile()
{
    if (_material) {
        co_return;
    }
    QPointer<ImportMaterialDialog> self = this;
    std::optional<QString> path;
    try {
        const auto selector = _context.container ? _context.container->read(fileSelectorProvider) : nullptr;
        if (!selector) {
            // Thrown inside the try so that a missing selector ends in the same message as a
            // dialog that failed to open.
            throw StateError(kImportPickFailed);
        }
        platform::FileDialogOptions options;
        options.purpose = FileDialogPurpose::kMaterialImport;
        options.filters
            = { { kImportFileTypes, { QStringLiteral("epub"), QStringLiteral("pdf"), QStringLiteral("txt") } } };
        auto picking = selector->openFile(std::move(options));
        path = co_await std::move(picking);
    } catch (...) {
        if (self) {
            setError(kImportPickFailed);
        }
        co_return;
    }
    // No path means the learner cancelled: an earlier choice and the error line stay as they were.
    if (!self || !path || path->isEmpty()) {
        co_return;
    }
    _file = *path;
    _fileSize = QFileInfo(*path).size();
    // A name already typed is never replaced; for an empty field "novel.epub" suggests "novel".
    if (_name->text().isEmpty()) {
        _name->setText(nameWithoutExtension(pickedFileName(*path)));
    }
    refresh();
}

QCoro::Task<> ImportMaterialDialog::pickCover()
{
    QPointer<ImportMaterialDialog> self = this;
    std::optional<QString> path;
    try {
        const auto selector = _context.container ? _context.container->read(fileSelectorProvider) : nullptr;
        if (!selector) {
            throw StateError(kImportPickCoverFailed);
        }
        platform::FileDialogOptions options;
        options.purpose = FileDialogPurpose::kPictures;
        options.filters = { { kImportImageTypes,
            { QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("webp"),
                QStringLiteral("gif") } } };
        auto picking = selector->openFile(std::move(options));
        path = co_await std::move(picking);
    } catch (...) {
        if (self) {
            setError(kImportPickCoverFailed);
        }
        co_return;
    }
    if (!self || !path || path->isEmpty()) {
        co_return;
    }
    _coverFile = *path;
    // showCover() raises the generation, so a preview still loading for an earlier choice cannot
    // replace this one.
    showCover();
    refresh();
}

// Nothing in here waits, so it runs to its end within the call and needs no QPointer. An await
// added between the two setBusy() calls would need one, as the dialog could be gone afterwards.
QCoro::Task<> ImportMaterialDialog::lookUpUrl()
{
    // One step at a time: a lookup never starts while a save runs.
    if (_url->text().isEmpty() || _busy) {
        co_return;
    }
    setBusy(true);
    const QMap<QString, QString> found = MaterialLocalService::parseUrl(_url->text());
    // What the address reveals only fills empty fields; the learner's own words stay.
    if (found.contains(QStringLiteral("title")) && _name->text().isEmpty()) {
        _name->setText(found.value(QStringLiteral("title")));
    }
    if (found.contains(QStringLiteral("author")) && _author->text().isEmpty()) {
        _author->setText(found.value(QStringLiteral("author")));
    }
    setBusy(false);
}

// Checks the form, copies it, then takes one of three ways: update the edited material, import a
// file, or create one from an address. A failure leaves the dialog open with its entries so the
// learner can try again.
QCoro::Task<> ImportMaterialDialog::save()
{
    if (_busy) {
        co_return;
    }
    if (_source == ImportSourceType::url && _url->text().isEmpty()) {
        setError(kImportNeedUrl);
        co_return;
    }
    if (_name->text().isEmpty()) {
        setError(kImportNeedName);
        co_return;
    }
    QPointer<ImportMaterialDialog> self = this;
    setError(QString());
    setBusy(true);
    // Everything the save needs is taken now: the learner may close the dialog while it runs, and
    // the save then ends as it was asked without the dialog.
    const std::optional<LearningMaterial> editing = _material;
    const std::optional<QString> author
        = _author->text().isEmpty() ? std::nullopt : std::optional<QString>(_author->text());
    const std::optional<QString> category = _category;
    const QString scope = _scope;
    const QString name = _name->text();
    const QString description = _description->toPlainText();
    const bool book = _type == MaterialType::book;
    const ImportSourceType source = _source;
    const QString url = normalizedUrl(_url->text());
    const std::optional<QString> file = _file;
    const std::optional<QString> coverFile = _coverFile;
    const std::optional<QString> existingCover = _existingCover;
    // The shared pointer lives in the coroutine, so the store outlasts the dialog if it is closed
    // during the save. It is the store for the learner key held at this moment.
    const std::shared_ptr<MaterialLocalService> store
        = _context.container->read(materialLocalServiceProvider(_learner.key()));
    // Said with the confirmation: what of the material could not be taken in.
    QString note;
    try {
        if (editing) {
            // The stored cover is passed again unless a new file was picked; then the result of
            // uploadCover() takes its place.
            std::optional<QString> cover = existingCover;
            if (coverFile) {
                auto storing = store->uploadCover(*coverFile);
                cover = co_await std::move(storing);
            }
            // An edited material keeps its stored type, and the book or article choice decides
            // only when that type is empty.
            QString type = editing->type;
            if (type.isEmpty()) {
                type = book ? QStringLiteral("BOOK") : QStringLiteral("ARTICLE");
            }
            // For a material that is not from an address, the url it already had is written back
            // unchanged.
            auto updating = store->updateMaterial(editing->id, name, description, type, scope,
                source == ImportSourceType::url ? url : editing->url, category, cover, author);
            co_await std::move(updating);
        } else if (source == ImportSourceType::localFile) {
            // A missing file is found only here, after the form went busy; throwing lets the
            // handler below show the message and end the busy state.
            if (!file) {
                throw StateError(kImportNeedFile);
            }
            // A book is typed by its file, so the suffix "pdf" gives "PDF"; an article is
            // "ARTICLE" whatever the file is.
            const QString type = book ? pickedFileSuffix(*file).toUpper() : QStringLiteral("ARTICLE");
            // Progress may still arrive after the dialog was closed, so the callback holds the
            // QPointer and not the bare dialog.
            BookImportControl::Progress progress = [self](int done, int total) {
                if (self) {
                    self->showProgress(done, total);
                }
            };
            // The second callback writes to note by reference. That holds because note lives in
            // this coroutine, which waits for the upload before it goes on.
            auto uploading = store->uploadBook(*file, name, description, type, scope, coverFile, category, author,
                std::move(progress), [&note](const EpubChapters& skipped) {
                    note = unreadableNote(skipped.unreadable, skipped.unreadableToc, skipped.partlyUnreadable);
                });
            co_await std::move(uploading);
        } else {
            const QString type = book ? QStringLiteral("BOOK") : QStringLiteral("ARTICLE");
            auto creating = store->createMaterial(name, description, type, scope, url, category, author);
            co_await std::move(creating);
        }
    } catch (...) {
        if (self) {
            // The namespace must be written out: inside the class, plain errorText would find the
            // member without parameters and hide the free function.
            setError((editing ? kImportSaveFailed : kImportAddFailed) + kestrine::errorText(std::current_exception()));
            _progress->setVisible(false);
            setBusy(false);
        }
        co_return;
    }
    if (!self) {
        co_return;
    }
    setBusy(false);
    // Even an empty note is a result and tells show()'s caller that the save went through; closing
    // without a value means it did not.
    OverlayHost::close(this, note);
}

} // namespace kestrine
