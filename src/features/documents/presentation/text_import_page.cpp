/*
 * Shows a form for a title and a pasted text, saves them as a document and replaces the page with
 * the reader. The save runs as a coroutine, so the page can be destroyed or its learner can change
 * before it ends; a weak pointer covers the first and the input number the second. Unsaved input
 * passes through HeldWork, which gets callbacks to collect, clear and restore it. Without a
 * provider container the form still shows, but nothing is held and pressing save does nothing.
 */
#include "features/documents/presentation/text_import_page.h"

#include "core/design_system/widgets/fill_background.h"
#include "shared/widgets/editor_text.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_typography.h"
#include "core/design_system/widgets/button_variant.h"
#include "core/navigation/locations.h"
#include "core/navigation/navigator.h"
#include "core/providers/provider_container.h"
#include "core/session/account_guard.h"
#include "core/text/text_util.h"
#include "features/documents/document_providers.h"
#include "shared/widgets/long_run_wrap.h"
#include "shared/widgets/overlay_host.h"
#include "shared/widgets/page_app_bar.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrine {

namespace {

const QString kTitle = QStringLiteral("导入文本");
const QString kTitleLabel = QStringLiteral("标题");
const QString kBodyLabel = QStringLiteral("粘贴英文原文");
const QString kSaveLabel = QStringLiteral("保存并开始阅读");
const QString kMissingInput = QStringLiteral("请填写标题和正文");
const QString kSaveFailed = QStringLiteral("保存失败，内容已保留，请重试");
const QString kHeldWhat = QStringLiteral("导入的文本");

// Equals the repository's own title limit. The field counts untrimmed text, so a title that fits
// here still fits there after trimming.
constexpr int kMaxImportTitleLength = 200;
constexpr int kMaxFormWidth = 900;
constexpr char16_t kBookIcon = icons::kBook;

QLabel* fieldLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(AppTypography::font(AppTypography::Role::BodySmall));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, AppColors::color(ColorScheme::light().onSurfaceVariant));
    label->setPalette(palette);
    return label;
}

} // namespace

TextImportPage::TextImportPage(QString notebookId, PageContext context, QWidget* parent)
    : QWidget(parent)
    , _notebookId(std::move(notebookId))
    , _context(context)
{
    setObjectName(QStringLiteral("TextImportPage"));
    fillBackground(this, AppColors::color(AppColors::kPageBackground));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new PageAppBar(kTitle, _context.navigator, this));

    auto* row = new QHBoxLayout();
    row->setContentsMargins(16, 8, 16, 16);
    auto* form = new QWidget(this);
    form->setObjectName(QStringLiteral("textImportForm"));
    form->setMaximumWidth(kMaxFormWidth);
    setupForm(form);
    row->addWidget(form, 1);
    layout->addLayout(row, 1);
    if (_context.container) {
        // The callback reads _held when it runs, not now, so the field must be assigned below
        // before a change of learner arrives. learnerChanged comes before offer, so the previous
        // learner's input is dealt with before a draft is offered to the next.
        _learner = LearnerWatcher(*_context.container, this, [this] {
            _held->learnerChanged();
            _held->offer();
        });
        _held = new HeldWork(_context, this, this, _learner,
            { QStringLiteral("text-import:") + _notebookId, kHeldWhat, locations::notebook(_notebookId).importText() },
            { .held = [this] { return heldInput(); },
                .clear = [this] { dropInput(); },
                .restore = [this](const Json& draft) { restoreInput(draft); } });
        // Queued, so the offer runs from the event loop after the constructor has returned; if the
        // page is destroyed before that, Qt drops the call.
        QMetaObject::invokeMethod(
            this, [this] { _held->offer(); }, Qt::QueuedConnection);
    }
}

std::optional<Json> TextImportPage::heldInput() const
{
    const QString title = _titleField->text();
    const QString body = editorText(*_bodyField);
    // Blank means whitespace only, so a title of three spaces with an empty body leaves no draft,
    // while text in either field is enough for one.
    if (_saved || (text::isBlank(title) && text::isBlank(body))) {
        return std::nullopt;
    }
    return Json { { "title", title.toStdString() }, { "body", body.toStdString() } };
}

void TextImportPage::restoreInput(const Json& draft)
{
    _titleField->setText(json::readString(draft, "title"));
    _bodyField->setPlainText(json::readString(draft, "body"));
}

// Clearing does not stop a save already running. The raised number tells that save, when it
// resumes, that the form no longer holds the input it started with.
void TextImportPage::dropInput()
{
    ++_input;
    _titleField->clear();
    _bodyField->clear();
}

void TextImportPage::setupForm(QWidget* form)
{
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    column->addWidget(fieldLabel(kTitleLabel, form));
    _titleField = new QLineEdit(form);
    _titleField->setObjectName(QStringLiteral("titleField"));
    _titleField->setMaxLength(kMaxImportTitleLength);
    _titleField->setPlaceholderText(kTitleLabel);
    _titleField->setMinimumHeight(48);
    column->addWidget(_titleField);
    _titleCounter = fieldLabel(QStringLiteral("0/%1").arg(kMaxImportTitleLength), form);
    _titleCounter->setAlignment(Qt::AlignRight);
    column->addWidget(_titleCounter);
    // Restoring or clearing the title also fires textChanged, so the counter follows without being
    // set there. It counts UTF-16 units, as the field's limit does.
    connect(_titleField, &QLineEdit::textChanged, this, [this](const QString& text) {
        _titleCounter->setText(QStringLiteral("%1/%2").arg(text.size()).arg(kMaxImportTitleLength));
    });

    column->addWidget(fieldLabel(kBodyLabel, form));
    _bodyField = new QPlainTextEdit(form);
    breakLongRunsAnywhere(_bodyField);
    _bodyField->setObjectName(QStringLiteral("bodyField"));
    _bodyField->setPlaceholderText(kBodyLabel);
    column->addWidget(_bodyField, 1);
    column->addSpacing(10);

    _saveButton = new QPushButton(kSaveLabel, form);
    _saveButton->setObjectName(QStringLiteral("saveButton"));
    _saveButton->setIcon(
        MaterialIcons::icon({ kBookIcon, IconStyle::Filled }, AppColors::color(ColorScheme::light().onPrimary)));
    _saveButton->setMinimumHeight(48);
    _saveButton->setCursor(Qt::PointingHandCursor);
    setButtonVariant(_saveButton, ButtonVariant::Filled);
    connect(_saveButton, &QPushButton::clicked, this, &TextImportPage::startSave);
    column->addWidget(_saveButton);
}

// The returned task is dropped on purpose of this slot's void signature; the coroutine keeps
// running by itself, so save has to handle its own failures.
void TextImportPage::startSave()
{
    save();
}

QCoro::Task<> TextImportPage::save()
{
    // The second check also covers _held, which is used after the save and exists only with a
    // container.
    if (_saving || !_context.container) {
        co_return;
    }
    const QString title = _titleField->text();
    // The body is trimmed here because the repository stores content as given; the title goes
    // untrimmed, since createText trims it.
    const QString body = text::trim(editorText(*_bodyField));
    // Saved for the learner the page was told of: the local learner or an account, never nobody.
    const Learner::Kind who = _learner.key().learner().kind();
    if ((who != Learner::Kind::local && who != Learner::Kind::account) || text::isBlank(title) || body.isEmpty()) {
        showSnackBar(kMissingInput);
        co_return;
    }
    // Set only after the checks, so an early return cannot leave the button disabled.
    setSaving(true);
    QPointer<TextImportPage> self = this;
    // Compared after the wait. If the save starts at 3 and the learner changes, dropInput makes it
    // 4: the page is then not marked saved, does not navigate and reports no failure to the next
    // learner.
    const quint64 input = _input;
    // The text is the learner's who saves it: the repository of that learner, and their owner id
    // (a repository of another learner refuses it).
    auto repository = _context.container->read(documentRepositoryProvider(_learner.key()));
    const QString notebookId = _notebookId;
    // Copied before the wait, because the watcher may name someone else by the time the save ends
    // and the spent draft belongs to the learner who pressed.
    const LearnerKey learner = _learner.key();
    const qint64 ownerId = learner.guard().ownerId();
    bool failed = false;
    try {
        const QString id = co_await repository->createText(body, notebookId, ownerId, title);
        if (self) {
            // A draft kept of it meanwhile is spent.
            self->_held->saved(learner);
            self->_saved = input == self->_input;
        }
        // Saved for the learner before, the page does not take the next one to it.
        if (self && self->_context.navigator && input == self->_input) {
            self->_context.navigator->replace(locations::document(id).read());
        }
    } catch (...) {
        // Only a flag is set, so the page pointer is checked before any member is touched. The
        // fields are left alone, and the learner can press save again.
        failed = true;
    }
    if (!self) {
        co_return;
    }
    if (failed && input == _input) {
        showSnackBar(kSaveFailed);
    }
    // Runs on success and failure alike, even after a change of learner, so the next one finds the
    // button enabled.
    setSaving(false);
}

void TextImportPage::setSaving(bool saving)
{
    _saving = saving;
    _saveButton->setEnabled(!saving);
}

void TextImportPage::showSnackBar(const QString& text)
{
    // The host from the context wins over one looked up from this widget; with neither, the
    // message is dropped.
    if (OverlayHost* host = _context.overlays ? _context.overlays : OverlayHost::of(this)) {
        host->showSnackBar(text);
    }
}

} // namespace kestrine
