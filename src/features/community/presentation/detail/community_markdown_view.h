#pragma once

#include "features/community/presentation/detail/community_markdown_block.h"

#include <QWidget>

#include <vector>

namespace kestrine {

class CommunityCardView;

// A published note's text: its plain runs drawn by the markdown renderer and each AI result card
// as a card that opens and closes, in text order, stretched to the view's width.
class CommunityMarkdownView final : public QWidget {
    Q_OBJECT
public:
    CommunityMarkdownView(
        const QString& markdown, CommunityTextStyle style, ProviderContainer* container, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(CommunityMarkdownView)

    const std::vector<CommunityMarkdownBlock*>& blocks() const { return _blocks; }
    const std::vector<CommunityCardView*>& cards() const { return _cards; }

private:
    std::vector<CommunityMarkdownBlock*> _blocks;
    std::vector<CommunityCardView*> _cards;
};

} // namespace kestrine
