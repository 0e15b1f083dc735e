#pragma once

#include "features/notes/domain/analysis_models.h"

#include <QWidget>

class QPlainTextEdit;
class QPushButton;

namespace kestrine {

// "添加批注": the selected text in a pale amber box and a field for the note. "保存" closes the
// dialog with the typed text (a QString), "取消" with false.
class NotesAnnotationDialog final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotesAnnotationDialog)

public:
    explicit NotesAnnotationDialog(const QString& selectedText, QWidget* parent = nullptr);
    QSize sizeHint() const override;

    QPlainTextEdit* field() const { return _field; }
    QPushButton* saveButton() const { return _save; }
    QPushButton* cancelButton() const { return _cancel; }

private:
    QPlainTextEdit* _field;
    QPushButton* _cancel;
    QPushButton* _save;
};

// The deep analysis, titled by the kind the answer names; "关闭" closes it.
class NotesDeepAnalysisDialog final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotesDeepAnalysisDialog)

public:
    explicit NotesDeepAnalysisDialog(const DeepAnalysisResponse& response, QWidget* parent = nullptr);
    QSize sizeHint() const override;

    QString title() const { return _title; }
    // The shown lines top to bottom (fields as "label：value", headings, items as "• item").
    const QStringList& lines() const { return _lines; }

private:
    QString _title;
    QStringList _lines;
};

} // namespace kestrine
