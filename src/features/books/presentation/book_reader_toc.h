#pragma once

#include <QStringList>
#include <QWidget>

class QLabel;
class QListWidget;

namespace kestrine {

// The table of contents: a heading, a divider and one compact row per chapter (its title on one
// line, cut with an ellipsis), the current chapter's row selected. A tap on a row asks for it.
class BookReaderToc final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BookReaderToc)

public:
    // `drawerTitle` empty: the heading reads "目录"; otherwise it reads `drawerTitle`.
    explicit BookReaderToc(const QString& drawerTitle = QString(), QWidget* parent = nullptr);

    void setChapters(const QStringList& titles);
    void setCurrent(int index);

    QString heading() const;
    QListWidget* list() const { return _list; }

Q_SIGNALS:
    void chapterChosen(int index);

private:
    QLabel* _heading = nullptr;
    QListWidget* _list = nullptr;
    QStringList _titles;
};

} // namespace kestrine
