// The single-note page's actions beyond loading and saving: the vocabulary dialog, the share sheet
// and the image lines of the preview.
#include "core/errors/error_text.h"
#include "core/navigation/locations.h"
#include "core/navigation/navigator.h"
#include "core/platform/platform_providers.h"
#include "features/notes/domain/note_edit_operations.h"
#include "features/notes/notes_providers.h"
#include "features/notes/presentation/library/notes_library_dialogs.h"
#include "features/notes/presentation/note_editor_page.h"
#include "features/notes/presentation/widgets/note_image_editor_sheet.h"
#include "features/vocabulary/vocabulary_providers.h"
#include "platform/share_sheet.h"
#include "shared/widgets/overlay_host.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextCursor>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariantMap>

namespace kestrine {

namespace {

const QString kPageVocabTitle = QStringLiteral("保存到生词本");
const QString kPageVocabWord = QStringLiteral("单词");
const QString kPageVocabMeaning = QStringLiteral("释义");
const QString kPageVocabConfirm = QStringLiteral("保存");
const QString kPageVocabAdded = QStringLiteral("已加入生词本");
const QString kPageVocabFailed = QStringLiteral("失败：");
const QString kPageCopied = QStringLiteral("已复制全文");
const QString kPageShareFallback = QStringLiteral("系统分享不可用，已复制到剪贴板");

struct PageShareEntry {
    QString title;
    QString subtitle;
};
const PageShareEntry kPageShareCommunity { QStringLiteral("分享到社区"),
    QStringLiteral("将当前笔记发布到社区广场，供他人阅读") };
const PageShareEntry kPageShareFriend { QStringLiteral("分享到微信好友"),
    QStringLiteral("卡片形式分享，含标题与封面") };
const PageShareEntry kPageShareTimeline { QStringLiteral("分享到朋友圈"),
    QStringLiteral("以链接卡片形式发布到朋友圈") };
const PageShareEntry kPageShareCopy { QStringLiteral("复制全文"), QStringLiteral("将整篇 Markdown 内容复制到剪贴板") };

QPushButton* pageShareButton(const PageShareEntry& entry, QWidget* parent)
{
    auto* button = new QPushButton(entry.title + QStringLiteral("\n") + entry.subtitle, parent);
    button->setFlat(true);
    button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 12px 16px; }"));
    return button;
}

} // namespace

QCoro::Task<> NoteEditorPage::saveToVocab()
{
    const QPointer<NoteEditorPage> self = this;
    OverlayHost* host = _context.overlays ? _context.overlays : OverlayHost::of(this);
    if (!host) {
        co_return;
    }
    auto asking = askNotesFields(*host, kPageVocabTitle, QString(),
        { { .label = kPageVocabWord }, { .label = kPageVocabMeaning } }, kPageVocabConfirm, false);
    const std::optional<QStringList> entry = co_await std::move(asking);
    if (!self || !entry || entry->value(0).trimmed().isEmpty()) {
        co_return;
    }
    try {
        auto adding
            = addVocabularyWordRemotely(*_context.container, entry->value(0).trimmed(), entry->value(1).trimmed());
        co_await std::move(adding);
        if (self) {
            showMessage(kPageVocabAdded);
        }
    } catch (...) {
        if (self) {
            showMessage(kPageVocabFailed + errorText(std::current_exception()));
        }
    }
}

QCoro::Task<> NoteEditorPage::onShare()
{
    OverlayHost* host = _context.overlays ? _context.overlays : OverlayHost::of(this);
    if (!host) {
        co_return;
    }
    const QString title = _title.isEmpty() ? _docId : _title;
    const QString content = text();
    auto* sheet = new QWidget();
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 8, 0, 16);
    QPushButton* community = pageShareButton(kPageShareCommunity, sheet);
    QPushButton* friendEntry = pageShareButton(kPageShareFriend, sheet);
    QPushButton* timeline = pageShareButton(kPageShareTimeline, sheet);
    QPushButton* copy = pageShareButton(kPageShareCopy, sheet);
    for (QPushButton* button : { community, friendEntry, timeline, copy }) {
        column->addWidget(button);
    }
    Navigator* navigator = _context.navigator;
    connect(community, &QPushButton::clicked, sheet, [sheet, navigator, title, content] {
        OverlayHost::close(sheet);
        if (navigator) {
            navigator->push(locations::notePublish(),
                QVariantMap { { QStringLiteral("title"), title }, { QStringLiteral("content"), content } });
        }
    });
    connect(friendEntry, &QPushButton::clicked, this, [this, title, content] { shareToWechat(title, content, false); });
    connect(timeline, &QPushButton::clicked, this, [this, title, content] { shareToWechat(title, content, true); });
    connect(copy, &QPushButton::clicked, this, [this, host, content] {
        QGuiApplication::clipboard()->setText(content);
        host->hideCurrentSnackBar();
        host->showSnackBar(kPageCopied);
    });
    auto showing = host->showBottomSheet(sheet);
    co_await std::move(showing);
}

QCoro::Task<> NoteEditorPage::shareToWechat(QString title, QString content, bool toTimeline)
{
    const QPointer<NoteEditorPage> self = this;
    const QString summary = buildShareSummary(title, content);
    std::optional<QString> link;
    try {
        auto creating
            = _context.container->read(libraryRemoteServiceProvider)->createShareLink(content, summary, title);
        link = co_await std::move(creating);
    } catch (...) {
        link.reset();
    }
    if (self && !link) {
        auto sharing = doShare(title + QStringLiteral("\n\n") + content);
        co_await std::move(sharing);
        co_return;
    }
    if (!self) {
        co_return;
    }
    const QUrl origin = QUrl(*link).adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
    const std::shared_ptr<WechatShareService> wechat = _context.container->read(wechatShareServiceProvider);
    auto sharing = wechat->shareWebPage({ .pageUrl = *link,
        .title = title,
        .description = summary,
        .thumbnailUrl = origin.toString() + QStringLiteral("/share/logo.png"),
        .toTimeline = toTimeline });
    const bool shared = co_await std::move(sharing);
    if (self && !shared) {
        auto falling = doShare(title + QStringLiteral("\n") + *link);
        co_await std::move(falling);
    }
}

QCoro::Task<> NoteEditorPage::doShare(QString text)
{
    const QPointer<NoteEditorPage> self = this;
    platform::ShareStatus status = platform::ShareStatus::unavailable;
    try {
        const std::shared_ptr<platform::ShareSheet> sheet = _context.container->read(shareSheetProvider);
        if (sheet) {
            auto sharing = sheet->share({ .text = text });
            status = co_await std::move(sharing);
        }
    } catch (...) {
        status = platform::ShareStatus::unavailable;
    }
    if (self && status == platform::ShareStatus::unavailable) {
        QGuiApplication::clipboard()->setText(text);
        if (OverlayHost* host = _context.overlays ? _context.overlays : OverlayHost::of(this)) {
            host->hideCurrentSnackBar();
            host->showSnackBar(kPageShareFallback);
        }
    }
}

std::optional<NoteImageBlock> NoteEditorPage::locateImage(const QString& src) const
{
    for (const NoteImageBlock& block : parseNoteImageBlocks(text())) {
        if (block.src == src) {
            return block;
        }
    }
    return std::nullopt;
}

QCoro::Task<> NoteEditorPage::editImageStyle(QString src, QString alt, NoteImageStyle style)
{
    const QPointer<NoteEditorPage> self = this;
    auto showing = showNoteImageEditorSheet(this, alt, _docId, style, _context.container, src);
    const std::optional<NoteImageStyle> chosen = co_await std::move(showing);
    if (!self || !chosen) {
        co_return;
    }
    if (const std::optional<NoteImageBlock> block = locateImage(src)) {
        replaceImageLine(*block, block->toMarkdown(*chosen), std::nullopt);
    }
}

void NoteEditorPage::deleteImage(const QString& src)
{
    const std::optional<NoteImageBlock> block = locateImage(src);
    if (!block) {
        return;
    }
    const QString current = text();
    const int end
        = block->end < current.size() && current.at(block->end) == QLatin1Char('\n') ? block->end + 1 : block->end;
    replaceImageLine(*block, QString(), end);
}

void NoteEditorPage::replaceImageLine(const NoteImageBlock& block, const QString& replacement, std::optional<int> end)
{
    const NoteEditResult result = noteReplaceImageLine(text(), block, replacement, end);
    _editor->setPlainText(result.text);
    QTextCursor cursor = _editor->textCursor();
    cursor.setPosition(qBound(0, result.cursor.end(), int(result.text.size())));
    _editor->setTextCursor(cursor);
    refresh();
    save();
}

} // namespace kestrine
