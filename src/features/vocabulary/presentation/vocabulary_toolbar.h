#pragma once

#include "features/vocabulary/domain/vocabulary_filter.h"

#include <QWidget>

#include <optional>

class QAction;
class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace kestrine {

enum class VocabularyViewMode { Grid, List };

// The book's toolbar, wrapping onto further lines when the width runs out: the search field, the
// category, frequency and status lists, "清除", the view toggle and the review-first chip. It only
// reports what the learner did; the page decides and shows the filter back through showFilter().
class VocabularyToolbar final : public QWidget {
    Q_OBJECT
public:
    explicit VocabularyToolbar(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(VocabularyToolbar)

    // Shows the filter and mode in the controls, without reporting anything.
    void showFilter(const VocabularyFilter& filter, VocabularyViewMode mode);
    void clearSearchText();

    QLineEdit* searchField() const { return _search; }
    QAction* searchClearAction() const { return _searchClear; }
    QComboBox* categoryBox() const { return _category; }
    QComboBox* frequencyBox() const { return _frequency; }
    QComboBox* statusBox() const { return _status; }
    QPushButton* clearButton() const { return _clear; }
    QToolButton* gridButton() const { return _grid; }
    QToolButton* listButton() const { return _list; }
    QPushButton* reviewFirstChip() const { return _reviewFirst; }

Q_SIGNALS:
    // Enter in the field, or its clear icon (which empties it first).
    void searchApplied();
    void categoryChosen(const QString& key);
    void frequencyChosen(const QString& key);
    void statusChosen(const QString& key);
    void clearPressed();
    void viewModeChosen(VocabularyViewMode mode);
    void reviewFirstToggled(bool on);

private:
    QComboBox* dropdown(const QString& hint, const QString& name);
    void onSearchCleared();

    QLineEdit* _search = nullptr;
    QAction* _searchClear = nullptr;
    QComboBox* _category = nullptr;
    QComboBox* _frequency = nullptr;
    QComboBox* _status = nullptr;
    QPushButton* _clear = nullptr;
    QToolButton* _grid = nullptr;
    QToolButton* _list = nullptr;
    QPushButton* _reviewFirst = nullptr;
    bool _showing = false;
};

} // namespace kestrine
