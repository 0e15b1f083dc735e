#pragma once

#include "core/navigation/page_context.h"
#include "core/providers/provider_container.h"
#include "core/session/learner_watcher.h"
#include "features/study/domain/study_models.h"
#include "features/study/domain/study_screen_rules.h"

#include <QMap>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace kestrine {

class BusySpinner;
class StudyCardTile;
class ToggleSwitch;

// The learner's study cards: for one document, opened in the candidate area where the analysis'
// candidates are accepted or dismissed; for all documents, on the accepted cards with a notebook
// filter. A card opens its detail dialog. The cards come from the providers; every change goes
// through the study repository.
class CardsPage final : public QWidget {
    Q_OBJECT
public:
    CardsPage(std::optional<QString> documentId, PageContext context, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(CardsPage)

    const CardFilter& filter() const { return _filter; }
    // The selected card ids, in the order they were ticked.
    const QStringList& selection() const { return _selection; }
    bool isBusy() const { return _busy; }
    // The tiles shown, in list order.
    QList<StudyCardTile*> tiles() const;
    ToggleSwitch* modeSwitch() const { return _mode; }
    QLineEdit* searchField() const { return _search; }
    // Null for one document's cards.
    QComboBox* notebookBox() const { return _notebooks; }
    const QList<QPushButton*>& kindChips() const { return _chips; }
    QPushButton* selectAllButton() const { return _selectAll; }
    QPushButton* acceptButton() const { return _accept; }
    QPushButton* dismissButton() const { return _dismiss; }
    QLabel* messageLabel() const { return _message; }

    // Opens the detail dialog of a card shown in the list.
    void openCard(const QString& cardId);

private:
    void setupView();
    QWidget* setupFilters(QWidget* parent);
    void watch();
    void render();
    void renderNotebooks();
    void renderList();
    std::vector<CardInfo> passing() const;

    void setCandidates(bool candidates);
    void setSearch(const QString& text);
    void chooseNotebook(int index);
    void chooseKind(const QString& kind);
    void selectAll();
    void tick(const QString& cardId, bool ticked);
    void startBatch(const QString& status);
    QCoro::Task<> batch(QString status);
    QCoro::Task<> detail(CardInfo card);

    std::optional<QString> _documentId;
    PageContext _context;

    ToggleSwitch* _mode = nullptr;
    QLineEdit* _search = nullptr;
    QComboBox* _notebooks = nullptr;
    QList<QPushButton*> _chips;
    QWidget* _batchRow = nullptr;
    QPushButton* _selectAll = nullptr;
    QPushButton* _accept = nullptr;
    QPushButton* _dismiss = nullptr;
    BusySpinner* _spinner = nullptr;
    QLabel* _message = nullptr;
    QWidget* _list = nullptr;
    QVBoxLayout* _listLayout = nullptr;
    QList<StudyCardTile*> _tiles;
    int _shownTiles = 0;

    std::vector<CardInfo> _cards;
    bool _loaded = false;
    bool _failed = false;
    QMap<QString, QString> _notebookNames;
    QMap<QString, QString> _shownNotebookNames;
    CardFilter _filter;
    QStringList _selection;
    bool _busy = false;
    ProviderSubscription _cardsSubscription;
    ProviderSubscription _namesSubscription;
    LearnerWatcher _learner;
};

} // namespace kestrine
