#pragma once

#include "core/design_system/tokens/app_typography.h"
#include "features/community/domain/discuss_note.h"

#include <QColor>
#include <QString>
#include <QStringList>

class QFrame;
class QLabel;
class QPushButton;
class QWidget;

namespace kestrine {

class ProviderContainer;

// Small pieces the published-note page puts together.
namespace note_detail_widgets {

// Icons of the page (Material code points).
inline constexpr char16_t kIconArticle = 0xef42;
inline constexpr char16_t kIconDocument = 0xe873;
inline constexpr char16_t kIconLock = 0xe897;
inline constexpr char16_t kIconLockOpen = 0xe898;
inline constexpr char16_t kIconBook = 0xe865;
inline constexpr char16_t kIconSchool = 0xe80c;
inline constexpr char16_t kIconList = 0xe896;
inline constexpr char16_t kIconTag = 0xe9ef;
inline constexpr char16_t kIconArrowRight = 0xe5cc;
inline constexpr char16_t kIconArrowDown = 0xe5cf;
inline constexpr char16_t kIconBack = 0xe5c4;
inline constexpr char16_t kIconEdit = 0xe3c9;
inline constexpr char16_t kIconPerson = 0xe7fd;
inline constexpr char16_t kIconBookmarkAdd = 0xe598;
inline constexpr char16_t kIconCheck = 0xe5ca;
inline constexpr char16_t kIconCart = 0xe8cc;
inline constexpr char16_t kIconComment = 0xe0b9;
inline constexpr char16_t kIconClose = 0xe5cd;
inline constexpr char16_t kIconThumbUp = 0xe8dc;
inline constexpr char16_t kIconNote = 0xe06f;
inline constexpr char16_t kIconAttachment = 0xe226;
inline constexpr char16_t kIconTranslate = 0xe8e2;

QLabel* label(const QString& text, AppTypography::Role role, QRgb color, QWidget* parent, bool wrap = false);
QLabel* icon(char16_t glyph, int size, QRgb color, QWidget* parent);
// A thin horizontal line.
QWidget* divider(QWidget* parent);
// The tags as small rounded chips in a wrapping row; none when no tag is left.
QWidget* tagChips(const QString& tags, QWidget* parent);
// "¥9.90" with a lock on a pale tint of the primary colour, or "免费" with an open lock in green.
QWidget* priceBadge(double price, QWidget* parent);
// Avatar, name (or "匿名") and the created time.
QWidget* authorLine(const DiscussNote& note, ProviderContainer* container, QWidget* parent);
// A round picture of `size` from a service path, or a person icon when the path is empty.
QWidget* avatar(const QString& path, int size, ProviderContainer* container, QWidget* parent);
// A card of the sidebars: icon and title (and `trailing` at the end), then the content inset by
// `padding`.
QWidget* sidebarCard(char16_t glyph, const QString& title, QWidget* content, QWidget* parent, int padding = 12,
    QWidget* trailing = nullptr);
// A rounded card on the surface colour with a soft shadow (or, for a tall card whose repaints a
// graphics effect would make slow, a thin frame); the caller gives it a layout.
QFrame* shadowCard(QWidget* parent, int radius = 12, bool shadow = true);
// A flat text button that looks like a link.
QPushButton* linkButton(
    const QString& text, QRgb color, AppTypography::Role role, QWidget* parent, bool underline = false);

} // namespace note_detail_widgets

} // namespace kestrine
