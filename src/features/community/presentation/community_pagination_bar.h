#pragma once

#include <QWidget>

#include <limits>
#include <vector>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QToolButton;

namespace kestrine {

// The pagination bar of the feed: "共 N 条结果", the previous arrow, the page numbers, the next
// arrow and the page size ("每页" 12/24/36 "条").
class CommunityPaginationBar final : public QWidget {
    Q_OBJECT
public:
    // Stands for "…" among the page indexes of pageSlots().
    static constexpr int kEllipsis = -1;
    // The most pages the bar counts: page indexes are ints, whatever count the service reports.
    static constexpr qint64 kMaxPages = std::numeric_limits<int>::max();

    explicit CommunityPaginationBar(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(CommunityPaginationBar)

    // The page indexes to show as numbers (0, the last, and those next to the current one), with
    // kEllipsis for each index two away from the current one that is not shown. A count above
    // kMaxPages counts as kMaxPages; the work does not grow with the count.
    static std::vector<int> pageSlots(int current, qint64 totalPages);

    void setResult(int page, qint64 totalPages, qint64 totalElements, int pageSize);

    // What the number row shows, in order: "1", "2", "…", ...
    QStringList slotTexts() const;
    QToolButton* previousButton() const { return _previous; }
    QToolButton* nextButton() const { return _next; }
    QComboBox* pageSizeBox() const { return _pageSize; }
    QLabel* totalLabel() const { return _total; }

Q_SIGNALS:
    void pageChosen(int page);
    void pageSizeChosen(int size);

private:
    void choosePageSize(int index);

    int _page = 0;
    qint64 _totalPages = 0;
    QLabel* _total = nullptr;
    QToolButton* _previous = nullptr;
    QToolButton* _next = nullptr;
    QWidget* _numbers = nullptr;
    QHBoxLayout* _numberRow = nullptr;
    QComboBox* _pageSize = nullptr;
};

} // namespace kestrine
