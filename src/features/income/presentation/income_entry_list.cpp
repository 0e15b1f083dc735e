/*
 * Keeps four parts stacked in one column, a spinner, an error card, an empty text and the entries,
 * and shows at most one of them. The constructor builds all four and starts on the spinner; after
 * that the three show methods prepare their part and switch to it through showOnly, which also
 * resets the failed flag. Cards are rebuilt only when the rows differ from those drawn last. The
 * state is read back from the hidden parts and that flag, so nothing else should toggle their
 * visibility.
 */
#include "features/income/presentation/income_entry_list.h"

#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/widgets/app_card.h"
#include "features/income/presentation/income_style.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/error_card.h"
#include "shared/widgets/styled_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kestrine {

namespace {

// The three object names set here are the ones cardTexts searches for, so renaming one means
// changing both places.
QWidget* incomeEntryCard(const IncomeEntryRow& row, QWidget* parent)
{
    const ColorScheme& scheme = ColorScheme::light();
    auto* card = new AppCard(parent);
    card->setObjectName(QStringLiteral("incomeEntry"));
    auto* line = new QHBoxLayout(card);
    line->setContentsMargins(16, 12, 16, 12);
    line->setSpacing(16);
    line->addWidget(iconLabel(row.icon, IncomeStyle::kEntryIconSize, scheme.onSurfaceVariant, card));
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto* title = styledLabel(row.title, AppTypography::Role::BodyLarge, scheme.onSurface, card);
    title->setObjectName(QStringLiteral("entryTitle"));
    texts->addWidget(title);
    auto* subtitle = styledLabel(row.subtitle, AppTypography::Role::BodyMedium, scheme.onSurfaceVariant, card);
    subtitle->setObjectName(QStringLiteral("entrySubtitle"));
    texts->addWidget(subtitle);
    // The stretch of 1 gives the texts all spare width, which keeps the trailing text at the right
    // edge.
    line->addLayout(texts, 1);
    auto* trailing = styledLabel(row.trailing, AppTypography::Role::LabelLarge, scheme.onSurface, card);
    trailing->setObjectName(QStringLiteral("entryTrailing"));
    line->addWidget(trailing);
    return card;
}

} // namespace

IncomeEntryList::IncomeEntryList(const QString& emptyText, QWidget* parent)
    : QWidget(parent)
{
    const ColorScheme& scheme = ColorScheme::light();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _loading = centeredColumn({ new BusySpinner(36, 4, AppColors::color(scheme.primary)) }, this);
    _loading->setMinimumHeight(120);
    column->addWidget(_loading);
    _error = new ErrorCard(QString(), this);
    column->addWidget(_error);
    auto* emptyLabel = styledLabel(emptyText, AppTypography::Role::BodyLarge, scheme.onSurfaceVariant, nullptr);
    emptyLabel->setObjectName(QStringLiteral("incomeListEmpty"));
    _empty = centeredColumn({ emptyLabel }, this);
    _empty->setMinimumHeight(120);
    column->addWidget(_empty);
    _entries = new QWidget(this);
    _entriesLayout = new QVBoxLayout(_entries);
    _entriesLayout->setContentsMargins(0, 0, 0, 0);
    _entriesLayout->setSpacing(8);
    column->addWidget(_entries);
    showLoading();
}

void IncomeEntryList::showOnly(QWidget* part)
{
    // A null part matches none of the four, so it hides them all and leaves the flag false.
    _failed = part == _error;
    for (QWidget* each : { _loading, static_cast<QWidget*>(_error), _empty, _entries }) {
        each->setVisible(each == part);
    }
}

void IncomeEntryList::showLoading()
{
    showOnly(_loading);
}

void IncomeEntryList::showFailure(const QString& text, bool shownAbove)
{
    _error->setText(text);
    showOnly(shownAbove ? nullptr : _error);
    // Set after showOnly, which clears the flag when given null; otherwise a failure shown above
    // would read as "entries", since the empty text is hidden too.
    _failed = true;
}

void IncomeEntryList::showRows(const std::vector<IncomeEntryRow>& rows)
{
    // Equal rows keep their card widgets, so a refresh that brings nothing new does not rebuild
    // the list.
    if (rows != _rows || _cards.size() != rows.size()) {
        for (QWidget* card : _cards) {
            // deleteLater waits for the event loop, so the old card is hidden first to keep it
            // from taking up room beside the new ones.
            card->hide();
            card->deleteLater();
        }
        _cards.clear();
        for (const IncomeEntryRow& row : rows) {
            QWidget* card = incomeEntryCard(row, _entries);
            _entriesLayout->addWidget(card);
            _cards.push_back(card);
        }
        _rows = rows;
    }
    showOnly(rows.empty() ? _empty : _entries);
}

QString IncomeEntryList::state() const
{
    // isHidden tells what was set on the part itself, so the state is right even while the page or
    // this list is not on screen.
    if (!_loading->isHidden()) {
        return QStringLiteral("loading");
    }
    if (_failed) {
        return QStringLiteral("failed");
    }
    return _empty->isHidden() ? QStringLiteral("entries") : QStringLiteral("empty");
}

QStringList IncomeEntryList::cardTexts(int index) const
{
    QStringList texts;
    // at() throws on an index past the end, and a negative index turns into a huge size_t and
    // throws as well.
    QWidget* card = _cards.at(size_t(index));
    for (const char* name : { "entryTitle", "entrySubtitle", "entryTrailing" }) {
        texts << card->findChild<QLabel*>(QLatin1String(name))->text();
    }
    return texts;
}

} // namespace kestrine
