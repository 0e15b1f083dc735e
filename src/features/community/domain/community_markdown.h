#pragma once

#include <QString>

#include <vector>

namespace kestrine {

// One piece of a published note's text: a run of plain markdown, or an AI result card (":::card
// <kind>" … ":::", the notes workspace's card block, found by the same rule).
struct CommunityMarkdownPiece {
    enum class Kind { Markdown, Card };
    Kind kind = Kind::Markdown;
    // The markdown run as it stands, or the card's body trimmed.
    QString text {};
    // The card's kind word as written ("translation", "vocabulary", anything else); empty for a run.
    QString cardKind {};

    bool operator==(const CommunityMarkdownPiece&) const = default;
};

// The pieces in text order. A run between cards is kept as it is (also when it is only line
// breaks); the line break before a card's header belongs to the card.
std::vector<CommunityMarkdownPiece> splitCommunityMarkdown(const QString& text);

// "AI 翻译", "词库识别" or "AI 解析", by the kind word compared exactly.
QString communityCardTitle(const QString& kind);

} // namespace kestrine
