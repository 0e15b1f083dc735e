/*
 * Lays out one tappable row for a word book, with a leading icon, two stacked texts and a chevron,
 * and composes the second text from the book's counts and description.
 */
#include "features/vocabulary/presentation/official_book_card.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/widgets/text_label.h"
#include "features/vocabulary/presentation/vocabulary_style.h"

#include <QHBoxLayout>
#include <QLabel>

namespace kestrine {

namespace {

const QString kOfficialBookCounts = QStringLiteral("%1 词 · %2 单元");

constexpr char16_t kOfficialBookIcon = icons::kBook;
constexpr char16_t kOfficialChevronIcon = icons::kChevronRight;

QLabel* officialIconLabel(char16_t glyph, QWidget* parent)
{
    // The icon is a character of the icon font, so it is coloured like text; the fixed 24 pixel
    // box keeps rows aligned whatever the glyph's own width.
    auto* icon = new QLabel(QString(QChar(glyph)), parent);
    icon->setFont(MaterialIcons::font(IconStyle::Filled, 24));
    icon->setFixedSize(24, 24);
    setLabelColor(icon, VocabularyStyle::secondaryText());
    return icon;
}

} // namespace

OfficialBookCard::OfficialBookCard(OfficialBook book, QWidget* parent)
    : TappableCard(parent)
    , _book(std::move(book))
{
    setObjectName(QStringLiteral("officialBookCard"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(16);
    row->addWidget(officialIconLabel(kOfficialBookIcon, this), 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    QLabel* title = textLabel(_book.bookName, AppTypography::Role::BodyLarge, VocabularyStyle::bodyText(), this);
    title->setObjectName(QStringLiteral("officialBookTitle"));
    texts->addWidget(title);
    _subtitle = textLabel(subtitleOf(_book), AppTypography::Role::BodyMedium, VocabularyStyle::secondaryText(), this);
    _subtitle->setObjectName(QStringLiteral("officialBookSubtitle"));
    texts->addWidget(_subtitle);
    // Only the text column stretches, which pushes the chevron to the right edge.
    row->addLayout(texts, 1);
    row->addWidget(officialIconLabel(kOfficialChevronIcon, this), 0, Qt::AlignVCenter);
}

QString OfficialBookCard::subtitleOf(const OfficialBook& book)
{
    // The counts are filled in before the description is appended, so a "%1" inside a description
    // stays as it is.
    QString text = kOfficialBookCounts.arg(book.totalWordNum.value_or(0)).arg(book.unitCount.value_or(0));
    if (book.bookDesc) {
        text += QLatin1Char('\n') + *book.bookDesc;
    }
    return text;
}

QString OfficialBookCard::subtitle() const
{
    return _subtitle->text();
}

} // namespace kestrine
