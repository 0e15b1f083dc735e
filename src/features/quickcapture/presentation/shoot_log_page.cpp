/*
 * Shows one log note as a scrolling column of cards, with a spinner until its meta record has been
 * read. load() reads the record and the photos of _docId, and showMeta() rebuilds the column from
 * what was kept. It runs once after construction, again when the store changes and when the list
 * is pulled past its top. When the learner changes, showDayOf() clears the page and looks up that
 * learner's log; _generation lets a read begun earlier notice this and drop its result.
 */
#include "features/quickcapture/presentation/shoot_log_page.h"

#include "core/design_system/tokens/app_colors.h"
#include "core/providers/clock_provider.h"
#include "features/quickcapture/presentation/quickcapture_style.h"
#include "features/quickcapture/presentation/shoot_log_cards.h"
#include "features/quickcapture/quickcapture_providers.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/page_app_bar.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace kestrine {

namespace {

namespace style = quickcapture_style;

const QString kShootLogTitle = QStringLiteral("随手拍・影像日志");
const QString kShootLogEmpty = QStringLiteral("今天还没有随手拍。\n点右下角相机泡泡开始记录。");
// How far the list is pulled past its top (wheel notches of 120) before it reloads.
constexpr double kShootLogPullToReload = 240;

} // namespace

ShootLogPage::ShootLogPage(PageContext context, QString docId, QWidget* parent)
    : QWidget(parent)
    , _context(context)
    , _docId(std::move(docId))
{
    setObjectName(QStringLiteral("shootLogPage"));
    // A QWidget subclass does not paint a style sheet background by itself; this attribute makes
    // it do so.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#shootLogPage { background: %1; }").arg(style::color(style::kLogBackground).name()));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new PageAppBar(kShootLogTitle, _context.navigator, this);
    QFont titleFont = bar->titleLabel()->font();
    titleFont.setPixelSize(16);
    titleFont.setWeight(QFont::DemiBold);
    bar->titleLabel()->setFont(titleFont);
    layout->addWidget(bar);

    _views = new QStackedWidget(this);
    _spinnerView = new QWidget(_views);
    auto* centre = new QVBoxLayout(_spinnerView);
    centre->addWidget(
        new BusySpinner(36, 4, AppColors::color(ColorScheme::light().primary), _spinnerView), 0, Qt::AlignCenter);
    _views->addWidget(_spinnerView);

    _list = new QScrollArea(_views);
    _list->setObjectName(QStringLiteral("shootLogList"));
    _list->setFrameShape(QFrame::NoFrame);
    // The column follows the viewport's width, so long captions wrap. That matters because the
    // horizontal scroll bar is switched off.
    _list->setWidgetResizable(true);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _column = new QWidget(_list);
    _column->setObjectName(QStringLiteral("shootLogColumn"));
    _items = new QVBoxLayout(_column);
    _items->setContentsMargins(12, 8, 12, 8);
    _items->setSpacing(0);
    _list->setWidget(_column);
    // A scroll area receives wheel events on its viewport, so the filter has to sit there and not
    // on the area itself.
    _list->viewport()->installEventFilter(this);
    _views->addWidget(_list);
    layout->addWidget(_views, 1);

    // Queued, so the first load starts from the event loop once the constructor has finished, and
    // the creator can connect to loaded() before it. With `this` as context, the call is dropped
    // if the page is deleted first.
    QMetaObject::invokeMethod(
        this, [this] { load(); }, Qt::QueuedConnection);
    if (_context.container) {
        _storeSubscription = _context.container->listen(shootStoreProvider, [this](const auto&, const auto& next) {
            // The first load already waits for the store through its future. Until it has
            // finished, _loadedOnce keeps the store's arrival from asking for another.
            if (_loadedOnce && next.hasValue() && !next.isLoading()) {
                load();
            }
        });
        _learner = LearnerWatcher(*_context.container, this, [this] { showDayOf(_learner.key().guard()); });
    }
}

QCoro::Task<> ShootLogPage::showDayOf(AccountGuard learner)
{
    // Makes each load or lookup already waiting outdated: they compare their own number after the
    // wait and leave the page alone.
    const quint64 generation = ++_generation;
    QPointer<ShootLogPage> self(this);
    // With an empty id, load() returns at once, so a pull or a store change during the lookup
    // cannot bring the previous learner's log back.
    _docId.clear();
    _meta.reset();
    _photos.clear();
    // An outdated load returns without clearing this flag. If it stayed set, the load() at the end
    // of this method would be refused.
    _loading = false;
    // With _meta reset this switches to the spinner, so the previous learner's cards are out of
    // sight before the first wait.
    showMeta();
    std::optional<QString> docId;
    // The day is taken before the first wait: the page may be gone when the store is ready.
    const QDateTime today = _context.container->read(clockProvider)->now();
    try {
        auto storing = _context.container->future(shootStoreProvider);
        const std::shared_ptr<ShootStore> store = co_await std::move(storing);
        auto looking = store->todayLogDocId(today, learner.userIdColumn());
        docId = co_await std::move(looking);
    } catch (...) {
        // No log of the day found: the empty log.
    }
    if (!self || generation != _generation) {
        co_return;
    }
    if (!docId) {
        // A present but empty record makes showMeta() show the hint text. Leaving _meta unset
        // would keep the spinner turning.
        _meta = ShootNoteMeta {};
        _loadedOnce = true;
        showMeta();
        Q_EMIT loaded();
        co_return;
    }
    _docId = *docId;
    auto loading = load();
    co_await std::move(loading);
}

QWidget* ShootLogPage::currentView() const
{
    return _views->currentWidget();
}

bool ShootLogPage::eventFilter(QObject* watched, QEvent* event)
{
    // Pulling the list down past its top reloads it.
    if (watched == _list->viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        const int delta = wheel->angleDelta().y();
        // Only upward turns at the very top add up. Two notches of 120 reach 240 and reload; a
        // downward turn or a list that is not at its top starts the count again.
        if (delta > 0 && _list->verticalScrollBar()->value() == _list->verticalScrollBar()->minimum()) {
            _pull += delta;
            if (_pull >= kShootLogPullToReload) {
                _pull = 0;
                load();
            }
        } else {
            _pull = 0;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<> ShootLogPage::load()
{
    // A request that comes while a load is running is dropped, not queued.
    if (_loading || !_context.container || _docId.isEmpty()) {
        co_return;
    }
    _loading = true;
    QPointer<ShootLogPage> self(this);
    const quint64 generation = _generation;
    // Taken before the first wait: the page may be gone when the store is ready.
    const QString docId = _docId;
    std::optional<ShootNoteMeta> meta;
    // Results gather in locals of the coroutine, and the page's members are written only after the
    // check that follows the waits.
    QHash<QString, QByteArray> read;
    try {
        auto storing = _context.container->future(shootStoreProvider);
        const std::shared_ptr<ShootStore> store = co_await std::move(storing);
        auto reading = store->readMeta(docId);
        meta = co_await std::move(reading);
        if (meta) {
            for (const ShootPoint& point : meta->points) {
                try {
                    auto photo = store->files().readAttachment(meta->docId, point.imgId);
                    // The read is awaited before insert() is called, so a failed one leaves no
                    // entry for this photo.
                    read.insert(point.imgId, co_await std::move(photo));
                } catch (...) {
                    // This photo keeps what it showed before; the others still load.
                }
            }
        }
    } catch (...) {
        // The page keeps its progress indicator.
    }
    // _loading is left as it is for an outdated load: showDayOf() has already cleared it, and a
    // newer load may have set it again.
    if (!self || generation != _generation) {
        co_return;
    }
    _loading = false;
    // Set after a failed read too, so that a later change of the store starts another attempt.
    _loadedOnce = true;
    for (auto it = read.cbegin(); it != read.cend(); ++it) {
        _photos.insert(it.key(), it.value());
    }
    // A read that failed or found no record leaves `meta` empty, and showMeta() then goes back to
    // the spinner even if cards were showing.
    _meta = std::move(meta);
    showMeta();
    Q_EMIT loaded();
}

void ShootLogPage::showMeta()
{
    if (!_meta) {
        _views->setCurrentWidget(_spinnerView);
        return;
    }
    // Takes out cards, spacers and the final stretch alike. takeAt() hands over the layout item
    // but not its widget, so each is disposed of separately, the widget through deleteLater().
    while (QLayoutItem* item = _items->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->deleteLater();
        }
        delete item;
    }
    if (_meta->hasLocation()) {
        _items->addWidget(new ShootLocationCard(*_meta, _column));
    }
    _items->addSpacing(8);
    if (_meta->points.empty()) {
        auto* empty = new QLabel(kShootLogEmpty, _column);
        empty->setObjectName(QStringLiteral("shootLogEmpty"));
        empty->setAlignment(Qt::AlignCenter);
        QFont font = empty->font();
        font.setPixelSize(14);
        empty->setFont(font);
        empty->setStyleSheet(QStringLiteral("color: %1;").arg(style::color(style::kLogGrey).name()));
        _items->addWidget(empty);
    } else {
        for (const ShootPoint& point : _meta->points) {
            const auto found = _photos.constFind(point.imgId);
            std::optional<QByteArray> bytes;
            // A photo with no bytes kept is passed on as an empty optional, which gives its card
            // the placeholder.
            if (found != _photos.cend()) {
                bytes = found.value();
            }
            _items->addSpacing(6);
            _items->addWidget(new ShootShotCard(point, bytes, _column));
            _items->addSpacing(6);
        }
    }
    // Takes up the height left over, so that a few cards stay together at the top instead of being
    // spread over the page.
    _items->addStretch(1);
    _views->setCurrentWidget(_list);
}

} // namespace kestrine
