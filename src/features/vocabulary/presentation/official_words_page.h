#pragma once

#include "core/async/async_value.h"
#include "core/navigation/page_context.h"
#include "core/session/learner_watcher.h"
#include "features/study/domain/quiz_models.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

class QToolButton;

namespace kestrine {

class ExclusiveColumn;
class OfficialBookList;
class OfficialBookView;
class PageAppBar;
class StudyRemote;

// The service's official word books: the list of books, and one book with its units and a preview
// of its first unit's words, from which the learner imports chosen units or the whole book into
// the vocabulary book. The import runs on the service; nothing is stored on this machine. The books
// are the service's, the same for every learner; they are asked, and an import goes out, with the
// study client of the learner the page's watcher told of.
class OfficialWordsPage final : public QWidget {
    Q_OBJECT
public:
    explicit OfficialWordsPage(PageContext context, QWidget* parent = nullptr);
    ~OfficialWordsPage() override;
    Q_DISABLE_COPY_MOVE(OfficialWordsPage)

    // "已导入 12 个单词到生词本".
    static QString importedMessage(qint64 count);

    const std::optional<OfficialBook>& openBook() const { return _book; }
    PageAppBar* appBar() const { return _bar; }
    QToolButton* refreshButton() const { return _refresh; }
    OfficialBookList* bookList() const { return _list; }
    OfficialBookView* bookView() const { return _view; }

private:
    void setupView();
    void render();

    void reloadBooks();
    QCoro::Task<> loadBooks();
    void showBook(const OfficialBook& book);
    QCoro::Task<> openBookUnits(OfficialBook book);
    void closeBook();
    void toggleUnit(qint64 unitId, bool ticked);
    void startImportUnits();
    void startImportAll();
    // `remote` is held until the import ends.
    QCoro::Task<> runImport(std::shared_ptr<StudyRemote> remote, QCoro::Task<qint64> importing);

    PageContext _context;
    LearnerWatcher _learner;

    PageAppBar* _bar = nullptr;
    QToolButton* _refresh = nullptr;
    ExclusiveColumn* _modes = nullptr;
    OfficialBookList* _list = nullptr;
    OfficialBookView* _view = nullptr;

    AsyncValue<std::vector<OfficialBook>> _books = AsyncValue<std::vector<OfficialBook>>::loading();
    AsyncValue<std::vector<OfficialUnit>> _units = AsyncValue<std::vector<OfficialUnit>>::loading();
    AsyncValue<std::vector<OfficialWordRel>> _words = AsyncValue<std::vector<OfficialWordRel>>::data({});
    std::optional<OfficialBook> _book;
    std::vector<qint64> _selectedUnitIds;
    bool _importing = false;
    std::optional<QString> _message;
    // Only the newest load of the books, and of the open book's units, is shown.
    int _booksGeneration = 0;
    int _bookGeneration = 0;
};

} // namespace kestrine
