#pragma once

#include "core/navigation/page_context.h"
#include "core/providers/provider_container.h"
#include "core/session/learner_watcher.h"
#include "features/books/domain/learning_material.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <vector>

class QLabel;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;

namespace kestrine {

class ErrorLine;

// "/bookshelf": the learner's books as a plain list (the local materials for the local learner, the
// service's personal materials for a signed-in one), and the upload of a book file to the service.
// It follows the learner: a list is shown only once it has loaded for the learner of the moment (the
// spinner shows while another learner's loads; a refresh for the same learner keeps the list), and a
// book is uploaded for the guard its learner watcher handed it.
class BookshelfPage final : public QWidget {
    Q_OBJECT
public:
    explicit BookshelfPage(PageContext context, QWidget* parent = nullptr);
    ~BookshelfPage() override;
    Q_DISABLE_COPY_MOVE(BookshelfPage)

    // The subtitle of a row: the description, else the file suffix in upper case.
    static QString subtitleOf(const LearningMaterial& material);

    // "loading", "failed", "empty" or "list".
    QString state() const;
    QString messageText() const;
    QPushButton* importButton() const { return _import; }
    // The rows shown, in order.
    const std::vector<QWidget*>& rows() const { return _rows; }

    // Picks a book file and uploads it.
    QCoro::Task<> importBook();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    // Listens to the shelf of the learner last told.
    void follow();
    void showBooks(const std::vector<LearningMaterial>& books);
    void openBook(const LearningMaterial& material);
    void startImport();
    void placeImportButton();

    PageContext _context;
    QStackedLayout* _stack = nullptr;
    QWidget* _loading = nullptr;
    QLabel* _message = nullptr;
    ErrorLine* _failure = nullptr;
    QWidget* _messageView = nullptr;
    QWidget* _listView = nullptr;
    QVBoxLayout* _list = nullptr;
    std::vector<QWidget*> _rows;
    std::vector<LearningMaterial> _shown;
    // The learner whose list is shown.
    QPushButton* _import = nullptr;
    ProviderSubscription _subscription;
    LearnerWatcher _learner;
};

} // namespace kestrine
