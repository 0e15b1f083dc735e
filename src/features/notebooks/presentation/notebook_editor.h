#pragma once

#include "core/session/learner_key.h"

#include "features/notebooks/domain/notebook_entity.h"
#include "features/notebooks/presentation/notebooks_style.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <array>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace kestrine {

class ProviderContainer;

// The form of the notebook editor: name, description, level and cover colour, starting from the
// notebook's values.
class NotebookEditorForm final : public QWidget {
    Q_OBJECT
public:
    explicit NotebookEditorForm(const NotebookEntity& notebook, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(NotebookEditorForm)

    QLineEdit* nameField() const { return _name; }
    QLineEdit* descriptionField() const { return _description; }
    QComboBox* levelBox() const { return _level; }
    QPushButton* colorChip(int index) const { return _chips.at(size_t(index)); }

    int chosenLevel() const { return _chosenLevel; }
    qint64 chosenColor() const { return _chosenColor; }
    void chooseColor(qint64 color);

private:
    void refreshChips();

    QLineEdit* _name = nullptr;
    QLineEdit* _description = nullptr;
    QComboBox* _level = nullptr;
    std::array<QPushButton*, notebooks_style::kCoverColors.size()> _chips {};
    int _chosenLevel;
    qint64 _chosenColor;
};

// Shows the notebook editor for `notebook` of `learner` on the overlay host serving `context`;
// completes when the dialog closes. Does nothing without a session user.
QCoro::Task<> editNotebook(QWidget* context, ProviderContainer* container, LearnerKey learner, NotebookEntity notebook);

} // namespace kestrine
