#pragma once

#include "core/navigation/page_context.h"
#include "core/session/learner_watcher.h"
#include "features/books/domain/learning_material.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

class QLabel;
class QStackedLayout;

namespace kestrine {

class BookChapterImages;
class BookChapterView;
class PageAppBar;
class PdfViewer;

// A material made from a file the learner picked, opened from the material's own copy
// (`local_file_path`): a PDF in the PDF view, a text in a reading view of its own (the text as the
// imports read plain text, in the book reader's look). The web material page's route opens it for
// a material of this machine without an address (material_files::isLocalFile).
//
// The page is the learner's it was opened for: when another learner uses the application it drops
// what it shows and says so.
class MaterialFilePage final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MaterialFilePage)

public:
    MaterialFilePage(LearningMaterial material, const PageContext& context, QWidget* parent = nullptr);

    // What the page shows: the file's view, or a sentence in its place (none while it loads).
    PdfViewer* pdfView() const { return _pdf; }
    BookChapterView* textView() const { return _text; }
    bool isLoading() const { return _loading; }
    QString message() const;

private:
    QCoro::Task<> load();
    void showMessage(const QString& text);
    void learnerChanged();

    LearningMaterial _material;
    PageContext _context;
    LearnerWatcher _learner;
    PageAppBar* _bar = nullptr;
    QStackedLayout* _states = nullptr;
    QWidget* _loadingView = nullptr;
    QLabel* _message = nullptr;
    PdfViewer* _pdf = nullptr;
    BookChapterImages* _images = nullptr;
    BookChapterView* _text = nullptr;
    bool _loading = true;
    bool _closed = false;
};

} // namespace kestrine
