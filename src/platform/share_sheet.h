#pragma once

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

namespace kestrine::platform {

enum class ShareStatus { success, dismissed, unavailable };

struct ShareRequest {
    QString text;
    QString subject;
    // Local paths of files to pass on with the text.
    QStringList files;
};

// The system share sheet. Where the platform has none, `share` answers `unavailable` at once and the
// caller falls back (to the clipboard, for example).
class ShareSheet {
public:
    virtual ~ShareSheet() = default;
    virtual QCoro::Task<ShareStatus> share(ShareRequest request) = 0;
};

} // namespace kestrine::platform
