#pragma once

#include "features/reader/domain/graded_text.h"

#include <QWidget>

#include <vector>

class QPushButton;
class QScrollArea;

namespace kestrine {

// A read-only dialog of the reader: a title, a scrolling body 640 pixels wide (as far as the
// window allows) and one button "关闭".
class ReaderTextDialog final : public QWidget {
    Q_OBJECT
public:
    static const QString kCloseLabel;
    static const QString kOriginalTitle;
    static const QString kBilingualTitle;
    static const QString kNoTranslation;

    ReaderTextDialog(const QString& title, QWidget* body, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(ReaderTextDialog)

    // "导入原文（只读）": the imported text, selectable.
    static ReaderTextDialog* original(const QString& text);
    // "双语对照": each English sentence in semi-bold with its translation beneath, or a note that
    // there is none yet.
    static ReaderTextDialog* bilingual(const std::vector<SentenceTranslation>& pairs);

    // As wide as the body asks for (640 pixels), as high as its content.
    QSize sizeHint() const override;

    QWidget* body() const { return _body; }
    QPushButton* closeButton() const { return _close; }

private:
    QWidget* _body;
    QScrollArea* _scroll = nullptr;
    QPushButton* _close = nullptr;
};

} // namespace kestrine
