#pragma once

#include "features/community/presentation/detail/community_markdown_block.h"

#include <QWidget>

class QLabel;

namespace kestrine {

// An AI result card inside community markdown: a header bar in the kind's accent colour (sparkle,
// title, arrow) that opens and closes the card, and below it, while open, the body drawn by the
// renderer. Starts closed; the body is rendered the first time it opens.
class CommunityCardView final : public QWidget {
    Q_OBJECT
public:
    CommunityCardView(const QString& kind, QString body, CommunityTextStyle style, ProviderContainer* container,
        QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(CommunityCardView)

    const QString& title() const { return _title; }
    QRgb accent() const { return _accent; }
    bool isExpanded() const { return _expanded; }
    void setExpanded(bool expanded);
    QWidget* header() const { return _header; }
    // The body, once the card was opened.
    CommunityMarkdownBlock* body() const { return _body; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString _title;
    QRgb _accent = 0;
    QString _markdown;
    CommunityTextStyle _style;
    ProviderContainer* _container = nullptr;
    QWidget* _header = nullptr;
    QLabel* _arrow = nullptr;
    CommunityMarkdownBlock* _body = nullptr;
    bool _expanded = false;
};

} // namespace kestrine
