#pragma once

#include <QWidget>

class QPushButton;

namespace kestrine {

// What the learner chose in the update dialog.
enum class UpdateChoice { later, updateNow };

// The content of the update dialog: "发现新版本 <name>", the release notes in a scrollable area and
// the buttons "稍后再说" (left out when the update is mandatory) and "立即更新".
class UpdateDialog final : public QWidget {
    Q_OBJECT
public:
    static const QString kTitlePrefix;
    static const QString kEmptyLog;
    static const QString kLaterLabel;
    static const QString kUpdateLabel;

    UpdateDialog(const QString& versionName, const QString& updateLog, bool mandatory, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(UpdateDialog)

    // Null when the update is mandatory.
    QPushButton* laterButton() const { return _later; }
    QPushButton* updateButton() const { return _update; }

private:
    QPushButton* _later = nullptr;
    QPushButton* _update = nullptr;
};

} // namespace kestrine
