#pragma once

#include <QUrl>

namespace kestrine {

// Whether a link of a markdown document is live: only web pages (http, https) and mail addresses
// open, through the platform's URL launcher. Any other scheme (file:, javascript:, custom app
// schemes, relative paths) is shown as plain text, since note text comes from the service, web
// imports and other learners.
bool isActiveMarkdownLink(const QUrl& url);

} // namespace kestrine
