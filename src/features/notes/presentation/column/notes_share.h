#pragma once

#include "core/session/account_guard.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

#include <qcoro/qcorotask.h>

class QPushButton;

namespace kestrine {

class NotesOpenNote;
class ProviderContainer;
class Navigator;

// The share sheet of the open note: publish to the community, WeChat chat, WeChat timeline, copy
// the whole text. It shares the title and text the note had when the sheet opened. The WeChat rows
// ask the service for a link first; without a link the system share sheet gets the title and the
// text, without WeChat it gets the title and the link, and without a share sheet the clipboard
// gets it. The link is asked for the account whose text it shares (`account`, the guard of the
// note's work), with that account's token only; without it, or once that account has gone, nothing
// is asked and the text goes to the share sheet as without a link.
class NotesShareSheet final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotesShareSheet)

public:
    NotesShareSheet(ProviderContainer* container, Navigator* navigator, std::optional<AccountGuard> account,
        QString title, QString content, QWidget* parent = nullptr);

    QPushButton* row(int index) const { return _rows[index]; }

    void shareToCommunity();
    QCoro::Task<> shareToWechat(bool toTimeline);
    void copyFullText();

private:
    QCoro::Task<> doShare(QString text);

    QPointer<ProviderContainer> _container;
    QPointer<Navigator> _navigator;
    std::optional<AccountGuard> _account;
    QString _title;
    QString _content;
    QPushButton* _rows[4] = {};
};

// The header's share icon: opens the sheet for the open note (nothing without an editor view).
QCoro::Task<> notesShowShareSheet(QPointer<NotesOpenNote> openNote, QPointer<QWidget> anchor);

} // namespace kestrine
