#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace kestrine {

class BusySpinner;

// The page's buttons that copy a note's collection items into the learner's library: a bookmark
// icon and a text, a spinner in place of the icon while the copy runs, a check and the done text
// for a moment after something was added. Disabled while it runs or shows done.
class LibraryAddButton final : public QWidget {
    Q_OBJECT
public:
    enum class Kind {
        // "添加到我的笔记库" in the content area.
        ContentArea,
        // "添加到笔记库" on the collection card.
        Collection,
        // "导入笔记中心" in the note's info card, tinted.
        Import,
    };

    explicit LibraryAddButton(Kind kind, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(LibraryAddButton)

    void setStatus(bool adding, bool added);
    QString text() const;
    bool isBusy() const { return _adding; }

Q_SIGNALS:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void restyle();

    Kind _kind;
    QLabel* _icon = nullptr;
    BusySpinner* _spinner = nullptr;
    QLabel* _label = nullptr;
    bool _adding = false;
    bool _added = false;
};

} // namespace kestrine
