#pragma once

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

class QPushButton;
class QRadioButton;

namespace kestrine {

class OverlayHost;

// "举报评论": one reason out of four; "提交举报" only once one is chosen. Closes with the reason's
// text, or with nothing.
class CommentReportDialog final : public QWidget {
    Q_OBJECT
public:
    explicit CommentReportDialog(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(CommentReportDialog)

    QRadioButton* reason(int index) const { return _reasons.at(size_t(index)); }
    QPushButton* submitButton() const { return _submit; }
    QPushButton* cancelButton() const { return _cancel; }

private:
    void submit();

    std::vector<QRadioButton*> _reasons;
    QPushButton* _submit = nullptr;
    QPushButton* _cancel = nullptr;
};

QCoro::Task<std::optional<QString>> showCommentReportDialog(OverlayHost& host);

} // namespace kestrine
