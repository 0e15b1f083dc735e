/*
 * Asks through an alert dialog whose two actions carry false and true as their results. The
 * overload for a widget looks up the host and then awaits the other overload, so the question and
 * its outcome are the same for both.
 */
#include "shared/widgets/confirm_delete.h"

#include "shared/widgets/alert_dialog.h"

namespace kestrine {

namespace {
const QString kTitle = QStringLiteral("确认删除");
const QString kCancelLabel = QStringLiteral("取消");
const QString kDeleteLabel = QStringLiteral("删除");
} // namespace

QCoro::Task<bool> confirmDelete(OverlayHost& host, QString message)
{
    // The results are plain bools because the answer is read back as a bool below.
    std::vector<AlertAction> actions {
        AlertAction { kCancelLabel, ButtonVariant::Text, false },
        AlertAction { kDeleteLabel, ButtonVariant::Filled, true },
    };
    QCoro::Task<std::optional<std::any>> shown = showAlertDialog(host, kTitle, message, std::move(actions));
    const std::optional<bool> chosen = resultAs<bool>(co_await std::move(shown));
    co_return chosen.value_or(false);
}

QCoro::Task<bool> confirmDelete(QWidget* context, QString message)
{
    OverlayHost* host = OverlayHost::of(context);
    if (!host) {
        co_return false;
    }
    QCoro::Task<bool> asked = confirmDelete(*host, std::move(message));
    co_return co_await std::move(asked);
}

} // namespace kestrine
