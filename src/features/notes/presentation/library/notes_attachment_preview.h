#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QWidget>

class QGraphicsView;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace kestrine {

class PdfViewer;

// The previews of an attachment: a picture in a dark dialog, a PDF on a full-screen page of its
// own, and a text file in a plain dialog.

// Dialog content: the picture fitted whole on black at 87 % opacity, moved by dragging and zoomed
// with the wheel; the file name at the top left and a white close button at the top right.
class NotesImagePreview final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotesImagePreview)

public:
    NotesImagePreview(const QImage& image, const QString& fileName, QSize size, QWidget* parent = nullptr);

    QGraphicsView* view() const { return _view; }
    QLabel* caption() const { return _caption; }
    QToolButton* closeButton() const { return _close; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fit();

    QGraphicsView* _view = nullptr;
    QLabel* _caption = nullptr;
    QToolButton* _close = nullptr;
};

// A full-screen page: a dark top bar with the file name and a close action that leaves the page,
// above the document's pages, scrolled and zoomed by the viewer.
class NotesPdfPreviewPage final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotesPdfPreviewPage)

public:
    NotesPdfPreviewPage(QByteArray bytes, const QString& fileName, QWidget* parent = nullptr);

    // Null when the PDF viewer's library cannot be loaded.
    PdfViewer* viewer() const { return _viewer; }
    QLabel* title() const { return _title; }
    QToolButton* closeButton() const { return _close; }

signals:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PdfViewer* _viewer = nullptr;
    QLabel* _title = nullptr;
    QToolButton* _close = nullptr;
};

// Dialog content: the file name as title, the text as selectable plain text in a scrolling area
// 400 px high, and "关闭".
class NotesTextPreview final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotesTextPreview)

public:
    NotesTextPreview(const QString& text, const QString& fileName, int width, QWidget* parent = nullptr);

    QPlainTextEdit* textView() const { return _text; }
    QPushButton* closeButton() const { return _close; }

private:
    QPlainTextEdit* _text = nullptr;
    QPushButton* _close = nullptr;
};

// The bytes as UTF-8, with every malformed sequence replaced rather than failing.
QString notesAttachmentText(const QByteArray& bytes);

} // namespace kestrine
