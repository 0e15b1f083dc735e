#pragma once

class QWidget;

namespace kestrine {

class NoteCommentsState;
class NoteDetailState;

// The parts of the published-note page that its layouts place, each built for the loaded note.
struct NoteDetailSections {
    NoteDetailState* state = nullptr;
    NoteCommentsState* comments = nullptr;

    // "返回讨论区" with an arrow; pops the page.
    QWidget* backLink(QWidget* parent) const;
    // 200 pixels high with rounded top corners; the author sees "编辑封面" on it.
    QWidget* cover(QWidget* parent) const;
    // Title (and "合集"), author and time, price badge and import button, tags, description.
    QWidget* infoCard(QWidget* parent) const;
    // The content area on ruled paper.
    QWidget* contentCard(QWidget* parent) const;
    // The comments column in a card.
    QWidget* commentsCard(QWidget* parent) const;
    // The narrow layout's head: back button and title, author line with the price, tags, divider.
    QWidget* header(QWidget* parent) const;
    // "目录导航": null when the content has no heading or may not be seen.
    QWidget* headingNav(QWidget* parent) const;
    QWidget* leftSidebar(QWidget* parent) const;
    QWidget* rightSidebar(QWidget* parent) const;
    // "合集目录 (n篇)" of the left sidebar.
    QWidget* collectionToc(QWidget* parent) const;
};

} // namespace kestrine
