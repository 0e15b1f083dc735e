/*
 * Shows the state of synchronisation on a page whose body is one of three stacked widgets: a
 * sign-in notice, a spinner or the status with its action buttons. A change of the sync centre
 * provider calls reload, which picks the widget and starts load; load reads a snapshot
 * asynchronously and hands it to showSnapshot. A generation counter ties each load to the reload
 * that began it, so that only the latest may touch the page. Progress display, button locking and
 * snack bars are separate helpers that leave the stack alone.
 */
#include "features/sync/presentation/sync_center_page.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/widgets/app_card.h"
#include "core/design_system/widgets/button_variant.h"
#include "core/errors/error_text.h"
#include "core/platform/platform_providers.h"
#include "features/sync/sync_providers.h"
#include "shared/widgets/alert_dialog.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/centered_scroll_column.h"
#include "shared/widgets/linear_progress_bar.h"
#include "shared/widgets/overlay_host.h"
#include "shared/widgets/page_frame.h"
#include "shared/widgets/styled_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace kestrine {

namespace {

const QString kSyncPageTitle = QStringLiteral("同步与备份");
const QString kSyncPageSignIn = QStringLiteral("请先登录");
// Starts with a space because the count is put in front of it, as in "3 项等待同步".
const QString kSyncPageWaiting = QStringLiteral(" 项等待同步");
const QString kSyncPageInSync = QStringLiteral("本机与云端一致");
const QString kSyncPageLast = QStringLiteral("上次完成：");
const QString kSyncPageNever = QStringLiteral("尚未执行过同步");
const QString kSyncPageSync = QStringLiteral("开始同步");
const QString kSyncPageBackup = QStringLiteral("生成本地备份");
const QString kSyncPageShare = QStringLiteral("复制备份");
const QString kSyncPageRestore = QStringLiteral("从备份恢复");
const QString kSyncPageNote
    = QStringLiteral("同步由用户主动触发。本阶段先完成状态、版本和备份数据出口，实际云端冲突合并接入同步 API 后启用。");

// These icons are code points in the private use area, each small enough for one char16_t, and are
// drawn as glyphs of the icon font.
constexpr char16_t kSyncPageUploadIcon = 0xe2c3; // cloud_upload
constexpr char16_t kSyncPageDoneIcon = 0xe2bf; // cloud_done
constexpr char16_t kSyncPageSyncIcon = 0xe627; // sync
constexpr char16_t kSyncPageArchiveIcon = 0xe149; // archive
constexpr char16_t kSyncPageCopyIcon = 0xe14d; // content_copy
constexpr char16_t kSyncPageRestoreIcon = 0xe8b3; // restore

} // namespace

// Builds all three bodies up front and keeps their pointers, because reload and bodyState tell the
// states apart by comparing the stack's current widget with them.
SyncCenterPage::SyncCenterPage(PageContext context, QWidget* parent)
    : QWidget(parent)
    , _context(context)
{
    const ColorScheme& scheme = ColorScheme::light();
    QVBoxLayout* column = setupPageFrame(this, QStringLiteral("SyncCenterPage"), kSyncPageTitle, _context.navigator);
    auto* body = new QWidget(this);
    _stack = new QStackedLayout(body);
    _signedOut = centeredColumn(
        { styledLabel(kSyncPageSignIn, AppTypography::Role::BodyLarge, scheme.onSurface, body) }, body);
    _loading = centeredColumn({ new BusySpinner(36, 4, AppColors::color(scheme.primary)) }, body);
    auto* scroll = new CenteredScrollColumn(640, body);
    QVBoxLayout* content = scroll->column();
    content->setSpacing(12);
    content->addWidget(setupStatus(scroll->content()));
    content->addWidget(setupActions(scroll->content()));
    auto* note = styledLabel(kSyncPageNote, AppTypography::Role::BodySmall, scheme.onSurfaceVariant, scroll->content());
    note->setWordWrap(true);
    content->addSpacing(8);
    content->addWidget(note);
    _content = scroll;
    _stack->addWidget(_signedOut);
    _stack->addWidget(_loading);
    _stack->addWidget(_content);
    column->addWidget(body, 1);
    // Without a container there is nothing to listen to, and centre() gives null, so the page
    // stays on the sign-in notice.
    if (_context.container) {
        _centreSubscription
            = _context.container->listen(syncCenterProvider, [this](const auto&, const auto&) { reload(); });
    }
    // Must come after the stack and the labels exist, since it switches between them at once.
    reload();
}

SyncCenterPage::~SyncCenterPage() = default;

// Creates the card with empty labels; showSnapshot fills them before the stack turns to this body.
QWidget* SyncCenterPage::setupStatus(QWidget* parent)
{
    const ColorScheme& scheme = ColorScheme::light();
    auto* card = new AppCard(parent);
    card->setObjectName(QStringLiteral("syncStatusCard"));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(16);
    _statusIcon = iconLabel(kSyncPageDoneIcon, 36, scheme.primary, card);
    row->addWidget(_statusIcon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(4);
    _statusTitle = styledLabel(QString(), AppTypography::Role::TitleMedium, scheme.onSurface, card);
    _statusSubtitle = styledLabel(QString(), AppTypography::Role::BodyMedium, scheme.onSurfaceVariant, card);
    texts->addWidget(_statusTitle);
    texts->addWidget(_statusSubtitle);
    _progressBar = new LinearProgressBar(
        AppColors::color(scheme.primary), AppColors::color(scheme.surfaceContainerHighest), card);
    _progressLabel = styledLabel(QString(), AppTypography::Role::BodySmall, scheme.onSurfaceVariant, card);
    texts->addSpacing(4);
    texts->addWidget(_progressBar);
    texts->addWidget(_progressLabel);
    row->addLayout(texts, 1);
    // Needs the bar and its label to exist already; both stay hidden until showProgress is called.
    hideProgress();
    return card;
}

QWidget* SyncCenterPage::setupActions(QWidget* parent)
{
    const ColorScheme& scheme = ColorScheme::light();
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    struct ActionButton {
        QString label;
        char16_t icon;
        ButtonVariant variant;
        QCoro::Task<> (SyncCenterPage::*action)();
    };
    // The order here is the order on the page and in the button array; the size has to match the
    // loop below and that array.
    const ActionButton actionButtons[4] = {
        { kSyncPageSync, kSyncPageSyncIcon, ButtonVariant::Filled, &SyncCenterPage::syncNow },
        { kSyncPageBackup, kSyncPageArchiveIcon, ButtonVariant::Outlined, &SyncCenterPage::writeBackup },
        { kSyncPageShare, kSyncPageCopyIcon, ButtonVariant::Outlined, &SyncCenterPage::shareBackup },
        { kSyncPageRestore, kSyncPageRestoreIcon, ButtonVariant::Outlined, &SyncCenterPage::restoreBackup },
    };
    for (int i = 0; i < 4; ++i) {
        auto* button = new QPushButton(actionButtons[i].label, box);
        setButtonVariant(button, actionButtons[i].variant);
        // The icon follows the button's fill: the on-primary colour on the filled button, the
        // primary colour on the outlined ones.
        const QRgb iconColor = actionButtons[i].variant == ButtonVariant::Filled ? scheme.onPrimary : scheme.primary;
        button->setIcon(MaterialIcons::icon({ actionButtons[i].icon }, AppColors::color(iconColor)));
        button->setMinimumHeight(44);
        button->setCursor(Qt::PointingHandCursor);
        // Copied out because the array is local and gone by the time a button is clicked.
        const auto action = actionButtons[i].action;
        // The returned task is dropped on purpose of the slot's void form: a QCoro task starts at
        // once and runs on without its handle. The page as context object ends the connection with
        // it.
        connect(button, &QPushButton::clicked, this, [this, action] { (this->*action)(); });
        column->addWidget(button);
        _buttons[i] = button;
    }
    return box;
}

// Null both without a container and when the provider holds no centre; reload treats the two
// alike, as signed out.
std::shared_ptr<SyncCenter> SyncCenterPage::centre() const
{
    return _context.container ? _context.container->read(syncCenterProvider) : nullptr;
}

// Whatever is neither the notice nor the spinner is reported as "status".
QString SyncCenterPage::bodyState() const
{
    QWidget* current = _stack->currentWidget();
    return current == _signedOut ? QStringLiteral("signedOut")
        : current == _loading    ? QStringLiteral("loading")
                                 : QStringLiteral("status");
}

QString SyncCenterPage::statusTitle() const
{
    return _statusTitle->text();
}
QString SyncCenterPage::statusSubtitle() const
{
    return _statusSubtitle->text();
}
// Visibility in Qt includes the parents, so this is also empty while the page is not shown or
// another body is on top.
QString SyncCenterPage::progressText() const
{
    return _progressLabel->isVisible() ? _progressLabel->text() : QString();
}

// Converts to the machine's time zone first: 23:30 UTC reads 07:30 of the next day at UTC+8. An
// invalid time gives an empty text.
QString SyncCenterPage::formatCompletion(const QDateTime& time)
{
    const QDateTime local = time.toLocalTime();
    return local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

void SyncCenterPage::reload()
{
    // Raised before anything else, so that even a switch to signed out makes a load still under
    // way drop its result.
    const int generation = ++_generation;
    const std::shared_ptr<SyncCenter> current = centre();
    if (!current) {
        _stack->setCurrentWidget(_signedOut);
        emit settled();
        return;
    }
    // The spinner appears only when no status is on show; a refresh keeps the old figures until
    // the new ones arrive.
    if (_stack->currentWidget() != _content) {
        _stack->setCurrentWidget(_loading);
    }
    load(this, current, generation);
}

// Works through a guarded pointer rather than the page itself, which may be destroyed while the
// snapshot is read; the shared pointer keeps the centre alive meanwhile.
QCoro::Task<> SyncCenterPage::load(QPointer<SyncCenterPage> self, std::shared_ptr<SyncCenter> centre, int generation)
{
    std::optional<SyncSnapshot> snapshot;
    try {
        auto reading = centre->snapshot();
        snapshot = co_await std::move(reading);
    } catch (...) {
        // A failing status leaves the progress indicator in place.
    }
    // The pointer is checked before the counter is read through it. If load 3 returns after reload
    // has raised the counter to 4, it ends silently and leaves the settled signal to the newer
    // one.
    if (!self || self->_generation != generation) {
        co_return;
    }
    // After a failed read the page keeps what it had, the spinner or the former status, and still
    // signals that it has settled.
    if (snapshot) {
        self->showSnapshot(*snapshot);
    }
    emit self->settled();
}

void SyncCenterPage::showSnapshot(const SyncSnapshot& snapshot)
{
    const ColorScheme& scheme = ColorScheme::light();
    const bool waiting = snapshot.pendingCount > 0;
    _statusIcon->setText(QString(QChar(waiting ? kSyncPageUploadIcon : kSyncPageDoneIcon)));
    _statusIcon->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::color(scheme.primary).name()));
    _statusTitle->setText(waiting ? QString::number(snapshot.pendingCount) + kSyncPageWaiting : kSyncPageInSync);
    _statusSubtitle->setText(
        kSyncPageLast + (snapshot.lastCompletedAt ? formatCompletion(*snapshot.lastCompletedAt) : kSyncPageNever));
    // Switched last, so the card never appears with unfilled labels.
    _stack->setCurrentWidget(_content);
}

void SyncCenterPage::showProgress(const QString& label, int done, int total)
{
    _progressBar->setVisible(true);
    _progressLabel->setVisible(true);
    // The cast avoids integer division: 3 of 12 gives 0.25 and the text ends in "3 / 12". With a
    // total of zero or less the bar gets no value and the label stands alone.
    _progressBar->setValue(total > 0 ? std::optional<double>(double(done) / total) : std::nullopt);
    _progressLabel->setText(total > 0 ? QStringLiteral("%1：%2 / %3").arg(label).arg(done).arg(total) : label);
}

// The label keeps its old text; progressText looks at visibility and so does not report it.
void SyncCenterPage::hideProgress()
{
    _progressBar->setVisible(false);
    _progressLabel->setVisible(false);
}

// Locks all the buttons, not just the restore one, so no sync or backup can be started from here
// during a restore.
void SyncCenterPage::setRestoring(bool restoring)
{
    for (QPushButton* button : _buttons) {
        button->setEnabled(!restoring);
    }
}

void SyncCenterPage::snack(const QString& text)
{
    // Prefers the host given with the page context, then looks one up from this widget; with
    // neither, the message is dropped.
    OverlayHost* host = _context.overlays ? _context.overlays : OverlayHost::of(this);
    if (host) {
        host->showSnackBar(text);
    }
}

} // namespace kestrine
