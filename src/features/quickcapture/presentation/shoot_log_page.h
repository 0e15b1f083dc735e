#pragma once

#include "core/navigation/page_context.h"
#include "core/providers/provider_container.h"
#include "core/session/learner_watcher.h"
#include "features/quickcapture/domain/shoot_models.h"

#include <QByteArray>
#include <QHash>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace kestrine {

// The photo log of one quick-capture note: a card with the places and times of its photos, then
// one card per photo with its caption. It only reads: the note's meta record and its photos. A
// note without a readable meta record keeps showing the progress indicator. The photo log is its
// learner's: when another learner uses the application the page forgets what it read and shows
// that learner's log of the day (an empty log while they have none).
class ShootLogPage final : public QWidget {
    Q_OBJECT
public:
    ShootLogPage(PageContext context, QString docId, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(ShootLogPage)

    const QString& docId() const { return _docId; }
    const std::optional<ShootNoteMeta>& meta() const { return _meta; }
    QWidget* currentView() const;
    QWidget* listColumn() const { return _column; }
    // A read has ended at least once.
    bool hasLoaded() const { return _loadedOnce; }

    // Reads the meta record and the photos again (the pull-to-refresh of the list).
    QCoro::Task<> load();

Q_SIGNALS:
    void loaded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showMeta();
    QCoro::Task<> showDayOf(AccountGuard learner);

    PageContext _context;
    QString _docId;
    std::optional<ShootNoteMeta> _meta;
    // Never emptied while the page lives: a photo that cannot be read again keeps showing.
    QHash<QString, QByteArray> _photos;
    bool _loading = false;
    bool _loadedOnce = false;
    // Raised for every other learner: a read begun before it changes nothing.
    quint64 _generation = 0;
    LearnerWatcher _learner;
    double _pull = 0;
    QStackedWidget* _views = nullptr;
    QWidget* _spinnerView = nullptr;
    QScrollArea* _list = nullptr;
    QWidget* _column = nullptr;
    QVBoxLayout* _items = nullptr;
    // The store is built again with the database (a restore): the page reads the restored record.
    ProviderSubscription _storeSubscription;
};

} // namespace kestrine
