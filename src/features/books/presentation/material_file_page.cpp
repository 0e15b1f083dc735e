/*
 * Shows one stored material file, as PDF or as text, under a title bar. The constructor builds a
 * stack with a loading view and a message view and starts load(), which finds the file, opens it
 * on a worker and adds the matching view to the stack. Failures end in showMessage instead. When
 * the learner changes, learnerChanged() sets _closed and removes the views, and load() checks that
 * flag each time it resumes from waiting.
 */
#include "features/books/presentation/material_file_page.h"

#include "core/async/run_on_worker.h"
#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_typography.h"
#include "core/errors/app_failure.h"
#include "core/errors/error_text.h"
#include "core/providers/provider_container.h"
#include "features/books/books_providers.h"
#include "features/books/data/material_files.h"
#include "features/books/data/material_local_service.h"
#include "features/books/domain/public_book_chapter.h"
#include "features/books/presentation/book_chapter_images.h"
#include "features/books/presentation/book_chapter_view.h"
#include "shared/pdf/pdf_viewer.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/page_app_bar.h"
#include "shared/widgets/styled_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace kestrine {

namespace {

const QString kFilePageUnsupported = QStringLiteral("这种文件无法在应用中打开");
const QString kFilePageMissing = QStringLiteral("资料的文件已不在本机，无法打开");
const QString kFilePageNoPdfView = QStringLiteral("无法加载 PDF 阅读组件");
const QString kFilePageBrokenPdf = QStringLiteral("PDF 文件无法打开，可能已损坏");
const QString kFilePageLearnerChanged = QStringLiteral("登录的账号已切换，这份资料已关闭");
// The widest a PDF's pages are laid out.
constexpr int kFilePagePdfWidth = 960;

} // namespace

MaterialFilePage::MaterialFilePage(LearningMaterial material, const PageContext& context, QWidget* parent)
    : QWidget(parent)
    , _material(std::move(material))
    , _context(context)
{
    setObjectName(QStringLiteral("materialFilePage"));
    // Has to come before load(), which uses the watcher's key to pick the store. Without a
    // container neither happens and the page stays on the loading view.
    if (_context.container) {
        _learner = LearnerWatcher(*_context.container, this, [this] { learnerChanged(); });
    }
    const ColorScheme& scheme = ColorScheme::light();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _bar = new PageAppBar(_material.name, _context.navigator, this);
    // An explicit minimum overrides the one the label takes from its text, so a long name cannot
    // force the page to be wider.
    _bar->titleLabel()->setMinimumWidth(1);
    column->addWidget(_bar);
    auto* body = new QWidget(this);
    _states = new QStackedLayout(body);
    _loadingView = new QWidget(body);
    auto* loadingLayout = new QVBoxLayout(_loadingView);
    loadingLayout->addWidget(
        new BusySpinner(36, 4, AppColors::color(scheme.primary), _loadingView), 0, Qt::AlignCenter);
    _states->addWidget(_loadingView);
    auto* messageView = new QWidget(body);
    auto* messageLayout = new QVBoxLayout(messageView);
    messageLayout->setContentsMargins(24, 24, 24, 24);
    _message = styledLabel(QString(), AppTypography::Role::BodyMedium, scheme.onSurface, messageView);
    _message->setObjectName(QStringLiteral("materialFileMessage"));
    _message->setWordWrap(true);
    _message->setAlignment(Qt::AlignCenter);
    messageLayout->addWidget(_message, 0, Qt::AlignCenter);
    _states->addWidget(messageView);
    column->addWidget(body, 1);
    if (_context.container) {
        load();
    }
}

// Gives the text only while the message view is in front, so a sentence left over from earlier is
// not reported once a file is shown.
QString MaterialFilePage::message() const
{
    return _states->currentWidget() == _message->parentWidget() ? _message->text() : QString();
}

void MaterialFilePage::showMessage(const QString& text)
{
    _loading = false;
    _message->setText(text);
    _states->setCurrentWidget(_message->parentWidget());
}

QCoro::Task<> MaterialFilePage::load()
{
    // The page can be deleted while this coroutine waits. After each wait self is tested before
    // any member is touched.
    const QPointer<MaterialFilePage> self = this;
    const std::optional<material_files::Kind> kind = material_files::kindOf(_material.fileSuffix);
    if (!kind) {
        showMessage(kFilePageUnsupported);
        co_return;
    }
    const std::shared_ptr<MaterialLocalService> store
        = _context.container->read(materialLocalServiceProvider(_learner.key()));
    material_files::Opened opened;
    try {
        auto finding = store->readableCopy(_material.id);
        const std::optional<QString> path = co_await std::move(finding);
        if (!path) {
            // Thrown so that a missing file takes the same way out as a failed read: the catch
            // below turns it into the message.
            throw ArgumentError(kFilePageMissing);
        }
        // Path and kind are copied into the lambda, so the worker thread does not touch the page.
        auto opening = runOnWorker([path = *path, kind = *kind] { return material_files::open(path, kind); });
        opened = co_await std::move(opening);
    } catch (...) {
        // Once the page is closed, its message about the changed account must stay and not be
        // replaced by a late error.
        if (self && !_closed) {
            showMessage(errorText(std::current_exception()));
        }
        co_return;
    }
    if (!self || _closed) {
        co_return;
    }
    _loading = false;
    if (*kind == material_files::Kind::Pdf) {
        _pdf = createPdfViewer(opened.pdf, { .fitToWidth = true }, this);
        if (!_pdf) {
            showMessage(kFilePageNoPdfView);
            co_return;
        }
        // On a wide window the pages keep a reading width, centred, as a PDF reader shows them.
        auto* host = new QWidget(this);
        auto* row = new QHBoxLayout(host);
        row->setContentsMargins(0, 0, 0, 0);
        _pdf->widget()->setParent(host);
        _pdf->widget()->setMaximumWidth(kFilePagePdfWidth);
        row->addStretch(1);
        // The stretch of 100 gives the PDF nearly all of a narrow window, and its maximum width
        // caps it in a wide one: at 1200 pixels it takes 960 and the two side stretches share the
        // other 240, 120 each.
        row->addWidget(_pdf->widget(), 100);
        row->addStretch(1);
        _states->addWidget(host);
        _states->setCurrentWidget(host);
        _pdf->onStatusChanged(this, [this](PdfViewer::Status status) {
            if (status == PdfViewer::Status::Failed) {
                showMessage(kFilePageBrokenPdf);
            }
        });
        // The handler hears only of changes after it was attached, so a viewer that has already
        // failed is caught here.
        if (_pdf->status() == PdfViewer::Status::Failed) {
            showMessage(kFilePageBrokenPdf);
        }
        co_return;
    }
    _images = new BookChapterImages(_context.container, _material.id, this);
    _text = new BookChapterView(_context.container, _images, this);
    _states->addWidget(_text);
    _states->setCurrentWidget(_text);
    PublicBookChapter chapter;
    chapter.materialId = _material.id;
    chapter.title = _material.name;
    chapter.content = std::move(opened.markdown);
    // The whole file is shown as a single chapter, so there is nothing to page to.
    _text->setPagingVisible(false);
    _text->showChapter(chapter, 0, 1);
}

void MaterialFilePage::learnerChanged()
{
    if (_closed) {
        return;
    }
    // Set before anything is removed, so a load still waiting stops when it resumes. It also makes
    // a second change of learner do nothing.
    _closed = true;
    _bar->titleLabel()->clear();
    if (_pdf) {
        // The host holds the PDF widget and goes as a whole. deleteLater waits for the event loop,
        // so it is hidden at once, and the cleared pointer makes pdfView() return null from now
        // on.
        QWidget* host = _pdf->widget()->parentWidget();
        host->hide();
        host->deleteLater();
        _pdf = nullptr;
    }
    if (_text) {
        _text->hide();
        _text->deleteLater();
        _text = nullptr;
    }
    showMessage(kFilePageLearnerChanged);
}

} // namespace kestrine
