#pragma once

#include "core/persistence/tables/capture_tables.h"
#include "core/providers/provider_container.h"
#include "core/session/learner_key.h"

#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QStackedLayout;
class QToolButton;

namespace kestrine {

class ElidedLabel;

// One ink note in the list: its quote (tap to go to it when it can be located), an edit button,
// the preview picture and a delete button. The preview follows the note's preview asset.
class InkNoteCard final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPreviewHeight = 160;
    static constexpr int kLoadingHeight = 100;

    // `learner`: whose preview it reads (the key of the page that shows it).
    InkNoteCard(ProviderContainer* container, InkNote note, LearnerKey learner, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(InkNoteCard)

    const InkNote& note() const { return _note; }
    // Where the quote stands in the document now, or none.
    void setLocated(std::optional<qint64> offset);
    const std::optional<qint64>& located() const { return _located; }
    QPushButton* row() const { return _row; }
    QToolButton* editButton() const { return _edit; }
    QPushButton* deleteButton() const { return _delete; }
    QString subtitle() const;
    // "loading", "picture" or "unavailable".
    QString previewState() const;

Q_SIGNALS:
    void locateRequested(qint64 offset);
    void editRequested(const InkNote& note);
    void deleteRequested(const InkNote& note);

private:
    void refreshPreview();

    ProviderContainer* _container;
    InkNote _note;
    std::optional<qint64> _located;
    ProviderSubscription _previewSubscription;
    LearnerKey _learner;
    QPushButton* _row = nullptr;
    QLabel* _subtitle = nullptr;
    QToolButton* _edit = nullptr;
    QStackedLayout* _preview = nullptr;
    QWidget* _loading = nullptr;
    QLabel* _picture = nullptr;
    QLabel* _unavailable = nullptr;
    QPushButton* _delete = nullptr;
};

} // namespace kestrine
