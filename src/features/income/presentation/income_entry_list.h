#pragma once

#include "features/income/presentation/income_entry_rows.h"

#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace kestrine {

class ErrorCard;

// One of the income lists: a spinner while it loads, an error card when the load failed, a centred
// text when it is empty, else one card per entry in the service's order.
class IncomeEntryList final : public QWidget {
    Q_OBJECT
public:
    IncomeEntryList(const QString& emptyText, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(IncomeEntryList)

    void showLoading();
    // The failure's card, or nothing at all when the page already shows the same failure above.
    void showFailure(const QString& text, bool shownAbove = false);
    void showRows(const std::vector<IncomeEntryRow>& rows);

    // "loading", "failed", "empty" or "entries".
    QString state() const;
    const std::vector<IncomeEntryRow>& rows() const { return _rows; }
    ErrorCard* errorCard() const { return _error; }
    // The texts each card shows, in order: title, subtitle, trailing.
    QStringList cardTexts(int index) const;

private:
    void showOnly(QWidget* part);

    bool _failed = false;
    QWidget* _loading = nullptr;
    ErrorCard* _error = nullptr;
    QWidget* _empty = nullptr;
    QWidget* _entries = nullptr;
    QVBoxLayout* _entriesLayout = nullptr;
    std::vector<IncomeEntryRow> _rows;
    std::vector<QWidget*> _cards;
};

} // namespace kestrine
