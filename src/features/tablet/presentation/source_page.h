#pragma once

#include "core/navigation/page_context.h"
#include "core/persistence/tables/capture_tables.h"
#include "core/providers/provider_container.h"
#include "core/session/learner_watcher.h"
#include "features/documents/domain/learning_document.h"

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QStackedLayout;
class QToolButton;

namespace kestrine {

class PanZoomImageView;
class PdfViewer;

// The pictures behind a document's text (photographed pages or an imported PDF) beside the mapping
// of each to its passage: step through them, show the uncropped photo, go back to the passage of
// the page shown (the page answers with its offset) or bind the reader's selection to it. A
// document without pages shows its imported text instead.
class SourceViewPage final : public QWidget {
    Q_OBJECT
public:
    SourceViewPage(PageContext context, QString documentId, std::optional<QString> quote, std::optional<qint64> offset,
        QWidget* parent = nullptr);
    ~SourceViewPage() override;
    Q_DISABLE_COPY_MOVE(SourceViewPage)

    const std::optional<QString>& quote() const { return _quote; }
    const std::optional<qint64>& offset() const { return _offset; }
    // "loading", "failed", "missing", "snapshot" or "pages".
    QString state() const;
    int shownIndex() const { return _index; }
    int pdfPage() const { return _pdfPage; }
    QString pageText() const;
    QString mappingText() const;
    QString snapshotHeading() const;
    QString snapshotText() const;
    // "loading", "unavailable", "undecodable", "image" or "pdf".
    QString pictureState() const;
    QToolButton* previousButton() const { return _previous; }
    QToolButton* nextButton() const { return _next; }
    QPushButton* originalChip() const { return _original; }
    QPushButton* backToTextButton() const { return _backToText; }
    QPushButton* bindButton() const { return _bind; }
    PanZoomImageView* imageView() const { return _image; }
    // The viewer of a PDF row; null otherwise.
    PdfViewer* pdfView() const { return _pdf; }

    QCoro::Task<> bind();

Q_SIGNALS:
    // The opening steps (snapshot, then the PDF page row) ended.
    void started();
    void bindEnded(bool bound);

private:
    void setupPageView(QWidget* parent);
    QCoro::Task<> start();
    void refresh();
    // Listens to the document and its source pages of the learner last told.
    void watchPages();
    void showRows(const std::vector<SourcePage>& rows, const std::optional<LearningDocument>& document);
    std::optional<qint64> passageOf(const SourcePage& row, const std::optional<LearningDocument>& document) const;
    void showPicture(const QString& key);
    void refreshPicture();
    void step(int delta);
    void pdfPageChanged(int page);

    PageContext _context;
    LearnerWatcher _learner;
    QString _documentId;
    std::optional<QString> _quote;
    std::optional<qint64> _offset;

    int _index = 0;
    int _pdfPage = 1;
    bool _showOriginal = false;
    bool _positioned = false;
    std::optional<QString> _snapshot;
    bool _snapshotFailed = false;
    std::optional<QString> _error;
    std::vector<SourcePage> _rows;
    // The row on screen, followed by its id: rows that arrive later (a new binding) may come before it.
    QString _shownRowId;
    std::optional<qint64> _passage;
    QString _pictureKey;
    // The row the picture was made for: rows of one PDF share its file, and each opens at its page.
    QString _pictureRowId;
    bool _pictureIsPdf = false;

    ProviderSubscription _documentSubscription;
    ProviderSubscription _pagesSubscription;
    ProviderSubscription _pictureSubscription;

    QStackedLayout* _stack = nullptr;
    QWidget* _loading = nullptr;
    QLabel* _message = nullptr;
    QWidget* _snapshotView = nullptr;
    QLabel* _snapshotHeading = nullptr;
    QLabel* _snapshotBody = nullptr;
    QWidget* _pageView = nullptr;
    QToolButton* _previous = nullptr;
    QLabel* _pageLabel = nullptr;
    QToolButton* _next = nullptr;
    QPushButton* _original = nullptr;
    QPushButton* _backToText = nullptr;
    QPushButton* _bind = nullptr;
    QLabel* _mapping = nullptr;
    QStackedLayout* _picture = nullptr;
    QWidget* _pictureLoading = nullptr;
    QLabel* _pictureMessage = nullptr;
    PanZoomImageView* _image = nullptr;
    QWidget* _pdfArea = nullptr;
    PdfViewer* _pdf = nullptr;
};

} // namespace kestrine
