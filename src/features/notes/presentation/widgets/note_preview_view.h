#pragma once

#include "features/notes/presentation/widgets/note_preview_builder.h"

#include <QPointer>
#include <QTextBrowser>

#include <memory>
#include <optional>
#include <utility>

class QPropertyAnimation;

namespace kestrine {

class MarkdownObjectPlaces;
class MarkdownReadingPlace;
class MarkdownSliceBuilder;
class NotePreviewImages;
class ProviderContainer;

namespace platform {
class UrlLauncher;
}

// The preview of a note on ruled paper: one document holding the note's markdown runs, its cards
// (coloured frames with a close control) and its image cards, so a selection runs across all of
// them and copies as plain text. It draws the paper's lines, the cards' frames and the highlighted
// paragraph; it reports taps, the cards' and images' actions and selection changes, and scrolls to
// the word to locate. A note is built a slice at a time, as a book's chapter is: its first screens
// at once, the rest between events.
class NotePreviewView final : public QTextBrowser {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotePreviewView)

public:
    NotePreviewView(
        ProviderContainer* container, std::shared_ptr<platform::UrlLauncher> launcher, QWidget* parent = nullptr);

    // Shows `text` of note `noteId` (pictures of another note are forgotten).
    void setNote(const QString& noteId, const QString& text);
    // The same with a word to locate, in one build: as setNote and then setWordToLocate.
    void setNote(const QString& noteId, const QString& text, const QString& wordToLocate, bool scroll);
    void setFontSize(double fontSize);
    double fontSize() const { return _fontSize; }
    const QString& noteText() const { return _text; }

    // Sets the word to locate: it becomes the target when the text holds it; the first piece holding
    // it is scrolled to (after the next layout) when `scroll` is set.
    void setWordToLocate(const QString& word, bool scroll = true);
    const QString& target() const { return _target; }

    // The rendered paragraph at a viewport point: its rectangle in content coordinates and its text.
    struct Paragraph {
        QRectF rect;
        QString text;
    };
    std::optional<Paragraph> paragraphAt(QPoint viewportPoint) const;
    // The highlighted paragraph's rectangle in content coordinates; an empty one clears it.
    void setParagraphHighlight(const QRectF& rect);
    const QRectF& paragraphHighlight() const { return _highlight; }

    // The selection as plain text (formulas as their TeX, images as their alternative text).
    QString selectedPlainText() const;

    // The pieces built so far.
    const NotePreviewBuild& build() const { return _build; }
    // Builds the note's later slices while it is shown.
    MarkdownSliceBuilder* builder() const { return _slicer; }
    NotePreviewImages* images() const { return _images; }
    // Where a piece starts in the document now (formulas' answers before it move it).
    int placementPosition(int index) const;
    // The content y of a piece's top.
    double placementTop(int index) const;
    // The close control of a card and the rectangle of an image object, in content coordinates.
    QRectF cardCloseRect(int placement) const;
    QRectF imageObjectRect(int placement) const;
    // The tooltip of an image card's header button at a viewport point ("查看大图", "编辑样式",
    // "删除"); empty elsewhere.
    QString toolTipAt(QPoint viewportPoint) const;

Q_SIGNALS:
    void cardCloseRequested(int cardIndex);
    void imageViewRequested(const NoteImageBlock& block);
    void imageEditRequested(const NoteImageBlock& block);
    void imageDeleteRequested(const NoteImageBlock& block);
    // A single click that selected nothing; a double click.
    void tapped();
    void doubleTapped();
    // The pointer went down on a paragraph (empty text: on none).
    void paragraphPressed(const QRectF& rect, const QString& text);
    void previewSelectionChanged(const QString& text);
    void linkOpened(const QUrl& url);
    // The scroll to the word to locate ended.
    void targetScrolled();
    // The document is built again (a slice at a time from here).
    void rebuilt();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;

private:
    enum class Action { None, CardClose, ImageView, ImageEdit, ImageDelete };
    struct Hit {
        Action action = Action::None;
        int placement = -1;
        // An image edit from a tap on the picture rather than on its header button.
        bool onPicture = false;
    };

    void rebuild();
    // Builds the note of these pieces from the start, the view kept `scroll` pixels down.
    void startSlices(const NotePreviewSlices::Input& input, NotePreviewPieces pieces, int scroll);
    void placeTarget(const QString& word);
    // The pieces that may show between content y `top` and `bottom`: [first, last).
    std::pair<int, int> placementsBetween(double top, double bottom) const;
    Hit hitAt(QPoint viewportPoint) const;
    void runAction(const Hit& hit);
    void scrollToTarget();
    void openLink(const QUrl& url);
    QPointF contentOffset() const;
    double boxHeight() const;

    QPointer<ProviderContainer> _container;
    std::shared_ptr<platform::UrlLauncher> _launcher;
    NotePreviewImages* _images;
    MarkdownSliceBuilder* _slicer;
    MarkdownObjectPlaces* _pictures;
    MarkdownReadingPlace* _place;
    QString _noteId;
    QString _text;
    double _fontSize = 16;
    QString _target;
    bool _targetMarked = false;
    bool _scrollPending = false;
    NotePreviewBuild _build;
    QRectF _highlight;
    Hit _pressed;
    QPoint _pressPoint;
    QPointer<QPropertyAnimation> _scrollAnimation;
};

} // namespace kestrine
