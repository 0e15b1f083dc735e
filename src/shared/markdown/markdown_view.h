#pragma once

#include "shared/markdown/markdown_renderer.h"

#include <QTextBrowser>

#include <memory>

namespace kestrine {

namespace platform {
class UrlLauncher;
}

// A read-only view of rendered markdown: selectable, copied as plain text (formulas as their TeX),
// and live links (http, https, mailto) opened through the platform's URL launcher. Formula
// pictures are drawn for the view's own screen. The rules of a style sheet's quotes are drawn here,
// since a text frame has no border of one side only.
class MarkdownView final : public QTextBrowser {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MarkdownView)

public:
    explicit MarkdownView(std::shared_ptr<platform::UrlLauncher> launcher, QWidget* parent = nullptr);

    void setOptions(MarkdownOptions options);
    void setMarkdown(const QString& markdown);
    const QString& markdown() const { return _markdown; }

signals:
    // An active link the learner clicked (after it was handed to the launcher).
    void linkOpened(const QUrl& url);

protected:
    QMimeData* createMimeDataFromSelection() const override;
    void paintEvent(QPaintEvent* event) override;

private:
    void openLink(const QUrl& url);
    void rebuild();

    std::shared_ptr<platform::UrlLauncher> _launcher;
    MarkdownOptions _options;
    QString _markdown;
};

} // namespace kestrine
