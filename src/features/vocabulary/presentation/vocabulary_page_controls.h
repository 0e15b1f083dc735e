#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace kestrine {

// "上一页", the page number of the count, "下一页" and "共 N 个单词", centred in one row.
class VocabularyPageControls final : public QWidget {
    Q_OBJECT
public:
    explicit VocabularyPageControls(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(VocabularyPageControls)

    void setPage(int index, int pages, qsizetype words);

    QPushButton* previousButton() const { return _previous; }
    QPushButton* nextButton() const { return _next; }
    QString pageText() const;
    QString countText() const;

Q_SIGNALS:
    void previousPressed();
    void nextPressed();

private:
    QPushButton* _previous = nullptr;
    QLabel* _page = nullptr;
    QPushButton* _next = nullptr;
    QLabel* _count = nullptr;
};

} // namespace kestrine
