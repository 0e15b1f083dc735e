#pragma once

#include "core/navigation/page_context.h"
#include "core/session/learner_watcher.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

namespace kestrine {

// Tells each learner, when they use the application (the start-up restore ended, or they signed in),
// of the drafts kept for them on this device (`HeldDrafts`): one snack bar naming what they are, with
// "打开" to the place of the newest one that has a location. The pages offer each draft back
// themselves; the notice only says that there are some. Lives with the overlays for the run.
class HeldDraftsNotice final : public QObject {
    Q_OBJECT
public:
    static const QString kSentence;
    static const QString kOpen;

    HeldDraftsNotice(PageContext context, QObject* parent);
    Q_DISABLE_COPY_MOVE(HeldDraftsNotice)

    // The sentence last told (for the tests).
    const QString& lastSaid() const { return _lastSaid; }

Q_SIGNALS:
    // A look for the learner's drafts ended (told or not).
    void looked();

private:
    QCoro::Task<> tell();

    PageContext _context;
    LearnerWatcher _learner;
    QString _lastSaid;
};

} // namespace kestrine
