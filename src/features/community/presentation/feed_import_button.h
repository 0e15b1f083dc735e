#pragma once

#include "features/community/domain/note_import_status.h"

#include <QFrame>

class QLabel;

namespace kestrine {

class BusySpinner;

// The card's "导入笔记中心" button: a bookmark icon when idle, a small spinner while importing (it
// does not respond then), a green check and "已导入" on green once done.
class FeedImportButton final : public QFrame {
    Q_OBJECT
public:
    explicit FeedImportButton(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(FeedImportButton)

    void setStatus(NoteImportStatus status);
    NoteImportStatus status() const { return _status; }
    QString text() const;

Q_SIGNALS:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    NoteImportStatus _status = NoteImportStatus::Idle;
    BusySpinner* _spinner = nullptr;
    QLabel* _icon = nullptr;
    QLabel* _label = nullptr;
};

} // namespace kestrine
