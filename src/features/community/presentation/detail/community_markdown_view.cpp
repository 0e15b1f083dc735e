/*
 * Splits a note's markdown once, on construction, and stacks a widget for each piece in one column
 * without spacing. Cards and plain blocks are also kept in separate lists, each in text order; the
 * widgets themselves belong to this view.
 */
#include "features/community/presentation/detail/community_markdown_view.h"

#include "features/community/domain/community_markdown.h"
#include "features/community/presentation/community_style.h"
#include "features/community/presentation/detail/community_card_view.h"

#include <QVBoxLayout>

namespace kestrine {

CommunityMarkdownView::CommunityMarkdownView(
    const QString& markdown, CommunityTextStyle style, ProviderContainer* container, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Cards keep the note's text size and line height but use their own colour. A size or line
    // height of zero or less falls back to 15 or 1.7.
    const CommunityTextStyle cardStyle { style.pixelSize > 0 ? style.pixelSize : 15,
        style.lineHeight > 0 ? style.lineHeight : 1.7, CommunityStyle::kCardText };
    for (const CommunityMarkdownPiece& piece : splitCommunityMarkdown(markdown)) {
        if (piece.kind == CommunityMarkdownPiece::Kind::Card) {
            auto* card = new CommunityCardView(piece.cardKind, piece.text, cardStyle, container, this);
            column->addWidget(card);
            _cards.push_back(card);
        } else {
            auto* block = new CommunityMarkdownBlock(piece.text, style, container, this);
            column->addWidget(block);
            _blocks.push_back(block);
        }
    }
}

} // namespace kestrine
