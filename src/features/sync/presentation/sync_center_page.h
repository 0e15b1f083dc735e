#pragma once

#include "core/navigation/page_context.h"
#include "core/providers/provider_container.h"
#include "features/sync/data/sync_center.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QStackedLayout;

namespace kestrine {

class LinearProgressBar;

// "同步与备份": the status of the signed-in library (what waits, when a sync last completed) and
// four actions: sync now, write a local backup, share a backup, restore from a backup. The widgets
// are built once; the status is read again when the sync centre changes and after each action.
class SyncCenterPage final : public QWidget {
    Q_OBJECT
public:
    explicit SyncCenterPage(PageContext context, QWidget* parent = nullptr);
    ~SyncCenterPage() override;
    Q_DISABLE_COPY_MOVE(SyncCenterPage)

    // "signedOut", "loading" or "status".
    QString bodyState() const;
    QString statusTitle() const;
    QString statusSubtitle() const;
    QString progressText() const;
    QPushButton* syncButton() const { return _buttons[0]; }
    QPushButton* backupButton() const { return _buttons[1]; }
    QPushButton* shareButton() const { return _buttons[2]; }
    QPushButton* restoreButton() const { return _buttons[3]; }

    // The subtitle's time: local date, then the time with milliseconds (and microseconds when any).
    static QString formatCompletion(const QDateTime& time);

    // The actions (the buttons call them); each ends when its messages are shown.
    QCoro::Task<> syncNow();
    QCoro::Task<> writeBackup();
    QCoro::Task<> shareBackup();
    QCoro::Task<> restoreBackup();

signals:
    // After each action and each status load, for tests and screenshots.
    void settled();

private:
    QWidget* setupStatus(QWidget* parent);
    QWidget* setupActions(QWidget* parent);
    void reload();
    static QCoro::Task<> load(QPointer<SyncCenterPage> self, std::shared_ptr<SyncCenter> centre, int generation);
    void showSnapshot(const SyncSnapshot& snapshot);
    void showProgress(const QString& label, int done, int total);
    void hideProgress();
    void setRestoring(bool restoring);
    void snack(const QString& text);
    std::shared_ptr<SyncCenter> centre() const;

    PageContext _context;
    QStackedLayout* _stack = nullptr;
    QWidget* _signedOut = nullptr;
    QWidget* _loading = nullptr;
    QWidget* _content = nullptr;
    QLabel* _statusIcon = nullptr;
    QLabel* _statusTitle = nullptr;
    QLabel* _statusSubtitle = nullptr;
    LinearProgressBar* _progressBar = nullptr;
    QLabel* _progressLabel = nullptr;
    QPushButton* _buttons[4] = {};
    int _generation = 0;
    ProviderSubscription _centreSubscription;
};

} // namespace kestrine
