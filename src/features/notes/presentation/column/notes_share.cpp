/*
 * Builds the share sheet and sends a note's title and text along one of four routes.
 * notesShowShareSheet settles which account the note belongs to, checks that the note is still
 * open, and then hands the sheet its own copy of the text. The WeChat route falls back step by
 * step, from a web page card to doShare() and from there to the clipboard. Each wait may outlive
 * the sheet, the page or the container, so the coroutines hold guarded pointers and test them
 * again after waiting.
 */
#include "features/notes/presentation/column/notes_share.h"

#include "core/design_system/icons/material_icons.h"
#include "core/navigation/locations.h"
#include "core/navigation/navigator.h"
#include "core/persistence/persistence_providers.h"
#include "core/platform/platform_providers.h"
#include "features/notes/notes_providers.h"
#include "features/notes/presentation/column/notes_column_messages.h"
#include "features/notes/presentation/column/notes_column_style.h"
#include "features/notes/presentation/column/notes_column_target.h"
#include "features/notes/presentation/column/notes_column_widgets.h"
#include "features/notes/presentation/library/notes_library_page_state.h"
#include "features/notes/presentation/notes_editor_view.h"
#include "shared/widgets/overlay_host.h"
#include "shared/widgets/styled_label.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace kestrine {

namespace {

namespace style = notes_column_style;

const QString kShareCopied = QStringLiteral("已复制全文");
const QString kShareFallback = QStringLiteral("系统分享不可用，已复制到剪贴板");

struct ShareRowEntry {
    char16_t glyph;
    QRgb color;
    const char16_t* title;
    const char16_t* subtitle;
};

// The position ties each entry to its handler: the constructor connects rows 0 to 3 by index, so
// moving an entry here means moving its connection too.
const ShareRowEntry kShareRows[] = {
    { icons::kPublic, style::kShareGreen, u"分享到社区", u"将当前笔记发布到社区广场，供他人阅读" },
    { style::glyph::kChat, style::kShareGreen, u"分享到微信好友", u"卡片形式分享，含标题与封面" },
    { style::glyph::kChat, style::kShareGreen, u"分享到朋友圈", u"以链接卡片形式发布到朋友圈" },
    { style::glyph::kCopy, style::kToolbarIcon, u"复制全文", u"将整篇 Markdown 内容复制到剪贴板" },
};

QPushButton* shareRow(const ShareRowEntry& entry, QWidget* parent)
{
    auto* row = new QPushButton(parent);
    row->setFlat(true);
    row->setCursor(Qt::PointingHandCursor);
    row->setStyleSheet(QStringLiteral("QPushButton { border: none; text-align: left; }"
                                      "QPushButton:hover { background: rgba(0, 0, 0, 12); }"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(16, 10, 16, 10);
    line->setSpacing(16);
    line->addWidget(iconLabel(entry.glyph, 24, entry.color, row));
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    texts->addWidget(notesLabel(QString::fromUtf16(entry.title), 15, style::kAnalysisText, QFont::Normal, row));
    texts->addWidget(notesLabel(QString::fromUtf16(entry.subtitle), 12, style::kMutedText, QFont::Normal, row));
    line->addLayout(texts, 1);
    // A QPushButton works out its size hint from its own text and icon, not from a layout placed
    // inside it. Without this minimum the row would be too low for its two lines of text.
    row->setMinimumHeight(line->sizeHint().height());
    return row;
}

} // namespace

NotesShareSheet::NotesShareSheet(ProviderContainer* container, Navigator* navigator,
    std::optional<AccountGuard> account, QString title, QString content, QWidget* parent)
    : QWidget(parent)
    , _container(container)
    , _navigator(navigator)
    , _account(std::move(account))
    , _title(std::move(title))
    , _content(std::move(content))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(0);
    for (int index = 0; index < 4; ++index) {
        _rows[index] = shareRow(kShareRows[index], this);
        _rows[index]->setObjectName(QStringLiteral("notesShareRow%1").arg(index));
        layout->addWidget(_rows[index]);
    }
    connect(_rows[0], &QPushButton::clicked, this, &NotesShareSheet::shareToCommunity);
    // The flag picks the WeChat target: false for a chat, true for the timeline.
    connect(_rows[1], &QPushButton::clicked, this, [this] { shareToWechat(false); });
    connect(_rows[2], &QPushButton::clicked, this, [this] { shareToWechat(true); });
    connect(_rows[3], &QPushButton::clicked, this, &NotesShareSheet::copyFullText);
}

void NotesShareSheet::shareToCommunity()
{
    // The navigator and the page's arguments are copied out first, because closing the overlay may
    // destroy this sheet. After the close no member is touched.
    const QPointer<Navigator> navigator = _navigator;
    const QVariantMap extra { { QStringLiteral("title"), _title }, { QStringLiteral("content"), _content } };
    OverlayHost::close(this);
    if (navigator) {
        navigator->push(locations::notePublish(), extra);
    }
}

void NotesShareSheet::copyFullText()
{
    QGuiApplication::clipboard()->setText(_content);
    notes_messages::toast(this, kShareCopied);
}

QCoro::Task<> NotesShareSheet::shareToWechat(bool toTimeline)
{
    const QPointer<NotesShareSheet> self = this;
    const QPointer<ProviderContainer> container = _container;
    if (!container) {
        co_return;
    }
    // Local copies live in the coroutine's frame, so the card can still be built from them
    // whatever happens to the members during the waits.
    const QString title = _title;
    const QString content = _content;
    const QString summary = buildShareSummary(title, content);
    std::optional<QString> link;
    try {
        // A note of another account asks nothing: a guard bound to nothing sends nothing.
        auto creating = libraryServiceFor(_account.value_or(AccountGuard()))->createShareLink(content, summary, title);
        link = co_await std::move(creating);
    } catch (...) {
        // An exception is treated like an empty answer: both leave no link and lead to the plain
        // text route below.
        link.reset();
    }
    // A sheet closed while the link was being made ends the share here, with no card and no
    // fallback.
    if (!self || !container) {
        co_return;
    }
    if (!link) {
        auto sharing = self->doShare(title + QStringLiteral("\n\n") + content);
        co_await std::move(sharing);
        co_return;
    }
    const QUrl address(*link);
    // Keeps just the scheme, host and port of the link and puts the logo's fixed path after them.
    // A link with path "/s/1" and query "x=2" thus loses both, and its thumbnail is
    // "/share/logo.png" on the same host.
    const QString thumbnail
        = address.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
              .toString(QUrl::FullyEncoded | QUrl::StripTrailingSlash)
        + QStringLiteral("/share/logo.png");
    auto sharing = container->read(wechatShareServiceProvider)
                       ->shareWebPage(WechatShareRequest {
                           .pageUrl = *link,
                           .title = title,
                           .description = summary,
                           .thumbnailUrl = thumbnail,
                           .toTimeline = toTimeline,
                       });
    const bool shared = co_await std::move(sharing);
    // The sheet may have closed while WeChat was working. The fallback is a member call, so it
    // runs just while the sheet still exists.
    if (!shared && self) {
        auto falling = self->doShare(title + QLatin1Char('\n') + *link);
        co_await std::move(falling);
    }
}

QCoro::Task<> NotesShareSheet::doShare(QString text)
{
    const QPointer<NotesShareSheet> self = this;
    // The shared pointer keeps the platform object alive across the wait, even if the container
    // goes meanwhile.
    const std::shared_ptr<platform::ShareSheet> sheet
        = _container ? _container->read(shareSheetProvider) : std::shared_ptr<platform::ShareSheet>();
    bool opened = false;
    if (sheet) {
        try {
            auto sharing = sheet->share(platform::ShareRequest { .text = text, .subject = {}, .files = {} });
            // Any status other than unavailable counts as handled and leaves the clipboard as it
            // was. A missing share sheet or an exception keeps this false.
            opened = co_await std::move(sharing) != platform::ShareStatus::unavailable;
        } catch (...) {
            opened = false;
        }
    }
    if (!opened) {
        // The text is copied even when this widget has gone during the wait; just the toast needs
        // it as an anchor.
        QGuiApplication::clipboard()->setText(text);
        if (self) {
            notes_messages::toast(self, kShareFallback);
        }
    }
}

QCoro::Task<> notesShowShareSheet(QPointer<NotesOpenNote> openNote, QPointer<QWidget> anchor)
{
    // Fixes the note at the moment of the press. After the wait the same target is checked again,
    // so a switch to another note opens no sheet.
    const std::optional<NotesColumnTarget> target = openNote ? openNote->current() : std::nullopt;
    if (!target || !openNote->editor(*target) || !anchor) {
        co_return;
    }
    const PageContext context = openNote->state()->context();
    if (!context.container) {
        co_return;
    }
    // The text is shared for the note's account: the learner who pressed, while the note is that
    // learner's or nobody's; a note of another account gets no link.
    const AccountGuard began = openNote->state()->learner().guard();
    auto reading = notesTargetUserId(context.container->read(appDatabaseProvider), target->articleId);
    // forRow() compares the learner's guard with the owner stored for the note. An empty result is
    // passed on to the sheet, which then works with an unbound guard.
    std::optional<AccountGuard> account = began.forRow(co_await std::move(reading));
    NotesEditorView* editor = openNote && openNote->isOpen(*target) ? openNote->editor(*target) : nullptr;
    OverlayHost* host = anchor ? OverlayHost::of(anchor) : nullptr;
    if (!editor || !host) {
        co_return;
    }
    // Taken again from the page still open: the pointers copied before the wait may have gone with
    // a page closed meanwhile.
    const PageContext now = openNote->state()->context();
    if (!now.container) {
        co_return;
    }
    // Title and text are read from the editor after the wait, so edits made during it are
    // included; later edits do not reach the sheet.
    auto showing = host->showBottomSheet(new NotesShareSheet(
        now.container, now.navigator, std::move(account), editor->currentTitle(), editor->currentContent()));
    co_await std::move(showing);
}

} // namespace kestrine
