#pragma once

#include "core/async/async_value.h"
#include "features/study/domain/quiz_models.h"

#include <QWidget>

#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kestrine {

class ExclusiveColumn;

// One official word book: its name, the result of the last import, the two import buttons, its
// units to tick and the words of its first unit as a preview. It shows what it is given and
// reports the learner's ticks and imports.
class OfficialBookView final : public QWidget {
    Q_OBJECT
public:
    struct State {
        OfficialBook book;
        AsyncValue<std::vector<OfficialUnit>> units = AsyncValue<std::vector<OfficialUnit>>::loading();
        AsyncValue<std::vector<OfficialWordRel>> words = AsyncValue<std::vector<OfficialWordRel>>::data({});
        // In the order they were ticked.
        std::vector<qint64> ticked;
        bool importing = false;
        std::optional<QString> message;
        // Raised whenever the units or the words were loaded anew.
        int contentSerial = 0;
    };

    explicit OfficialBookView(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(OfficialBookView)

    // "导入选中单元 " and the number of ticked units.
    static QString importUnitsLabel(size_t ticked);
    // A message that tells of a failure is shown in the error colour.
    static bool isFailureMessage(const QString& message);

    void setState(const State& state);

    QLabel* titleLabel() const { return _title; }
    QLabel* messageLabel() const { return _message; }
    QPushButton* importAllButton() const { return _importAll; }
    QPushButton* importUnitsButton() const { return _importUnits; }
    // The units' current state widget: the ring, the failure, the empty note or the rows.
    QWidget* currentUnitsState() const;
    QWidget* unitsFailure() const { return _unitsFailed; }
    QWidget* unitsEmpty() const { return _unitsEmpty; }
    QWidget* unitsLoading() const { return _unitsLoading; }
    const std::vector<QCheckBox*>& unitBoxes() const { return _unitBoxes; }
    // The preview: "（无预览）" or the words, in order; empty while nothing is shown.
    QStringList previewTexts() const;

Q_SIGNALS:
    void importAllClicked();
    void importUnitsClicked();
    void unitToggled(qint64 unitId, bool ticked);

private:
    void setupHeader();
    void setupUnits();
    void setupPreview();
    void showUnits(const std::vector<OfficialUnit>& units);
    void showWords(const AsyncValue<std::vector<OfficialWordRel>>& words);

    QVBoxLayout* _column = nullptr;
    QLabel* _title = nullptr;
    QLabel* _message = nullptr;
    QPushButton* _importAll = nullptr;
    QPushButton* _importUnits = nullptr;
    ExclusiveColumn* _unitStates = nullptr;
    QWidget* _unitsLoading = nullptr;
    QWidget* _unitsFailed = nullptr;
    QWidget* _unitsEmpty = nullptr;
    QWidget* _unitRows = nullptr;
    QVBoxLayout* _unitColumn = nullptr;
    std::vector<QCheckBox*> _unitBoxes;
    std::vector<qint64> _unitIds;
    QWidget* _preview = nullptr;
    QList<QLabel*> _previewLabels;
    int _shownSerial = -1;
};

} // namespace kestrine
