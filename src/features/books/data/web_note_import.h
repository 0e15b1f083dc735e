#pragma once

#include "core/session/account_guard.h"
#include "features/books/data/web_page_fetcher.h"

#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kestrine {

class ProviderContainer;

// A web page saved as a note of the notes library.
struct WebNoteImport {
    QString noteId;
    QString title;
};

// The text of a web-import note: a title line, an empty line, a quoted source line, an empty line
// and the article.
QString webNoteText(const QString& title, const QString& address, const QString& markdown);

// Writes the note file (a new random UUID followed by ".md") and then its unfiled "URL" row in
// `articles`, which also carries the address and the user id of the learner `account` is bound to
// (`AccountGuard::userIdColumn`); returns the note id. A failing row insert leaves the file written. Nothing is
// queued for sync. Once `account` no longer holds the session nothing more is written: the save
// fails with AccountWriteRefused.
QCoro::Task<QString> saveWebNote(
    QPointer<ProviderContainer> container, AccountGuard account, QString title, QString address, QString markdown);

// Whether the learner still wants an import; none: always. Asked before anything is written: an
// import given up ends with no result and leaves nothing behind.
using WebImportWanted = std::function<bool()>;

// An import is for the learner who began it (`account`, the guard taken then): it asks the service
// for that learner only and stores nothing once another learner holds the session (the failure is
// then AccountGuard::isAccountGone).

// The service's crawl of `address`, saved as a note; the title is the page's, else `fallbackTitle`.
// A reply without content fails. Raises the notes refresh counter.
QCoro::Task<std::optional<WebNoteImport>> importWebPageFromService(QPointer<ProviderContainer> container,
    AccountGuard account, QString address, QString fallbackTitle, WebImportWanted wanted = {});

// The page downloaded and its article extracted here (parsed and converted on a worker thread), or a
// plain text answer written as its text (plainTextMarkdown, titled `fallbackTitle`), saved as a note. A page without
// article text fails with "网页未返回正文内容". Raises the notes refresh counter.
QCoro::Task<std::optional<WebNoteImport>> importWebPageLocally(QPointer<ProviderContainer> container,
    AccountGuard account, QString address, QString fallbackTitle, WebImportWanted wanted = {},
    WebFetchSettings settings = {});

} // namespace kestrine
