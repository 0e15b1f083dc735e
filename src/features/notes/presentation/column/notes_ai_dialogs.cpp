/*
 * Two dialogs build all their widgets in their constructors: one collects a note on a selected
 * text, the other lays out a finished analysis. Neither calls a service or stores anything; the
 * outcome leaves through OverlayHost::close, as the typed text, as false or without a value, and
 * what happens with it is left to the opener. The analysis dialog adds its fields and lists to the
 * widgets and to the plain copy in _lines in the same pass, so both keep one order. The two share
 * the width behind their size hints and the helper for the button row.
 */
#include "features/notes/presentation/column/notes_ai_dialogs.h"

#include "core/design_system/tokens/app_colors.h"
#include "features/notes/presentation/column/notes_column_style.h"
#include "features/notes/presentation/column/notes_column_widgets.h"
#include "shared/widgets/long_run_wrap.h"
#include "shared/widgets/overlay_host.h"
#include "shared/widgets/styled_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace kestrine {

namespace {

namespace style = notes_column_style;

const QString kAnnotationTitle = QStringLiteral("添加批注");
const QString kAnnotationHint = QStringLiteral("输入批注内容...");
const QString kAnnotationCancel = QStringLiteral("取消");
const QString kAnnotationSave = QStringLiteral("保存");
const QString kAnalysisWord = QStringLiteral("单词解析");
const QString kAnalysisPhrase = QStringLiteral("短语解析");
const QString kAnalysisSentence = QStringLiteral("句子解析");
const QString kAnalysisClose = QStringLiteral("关闭");
// The analysis is measured at this width. The dialogs ask for 48 px more, the 24 px margins at the
// left and right: 400 + 48 = 448.
constexpr int kAnalysisWidth = 400;

// The leading stretch pushes whatever the caller adds later to the right edge. The row belongs to
// the given layout once added, so the caller must not delete it.
QHBoxLayout* aiDialogButtons(QVBoxLayout* layout)
{
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    layout->addLayout(row);
    return row;
}

} // namespace

NotesAnnotationDialog::NotesAnnotationDialog(const QString& selectedText, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(12);
    layout->addWidget(notesDialogTitle(kAnnotationTitle, this));
    QLabel* quote = notesLabel(selectedText, 13, style::kAnalysisText, QFont::Normal, this);
    quote->setObjectName(QStringLiteral("annotationQuote"));
    quote->setWordWrap(true);
    // A long selection is cut off at this height instead of pushing the field and the buttons
    // down.
    quote->setMaximumHeight(120);
    quote->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px; padding: 8px;")
                             .arg(AppColors::css(style::kAnnotationQuoteGround)));
    layout->addWidget(quote);
    _field = new QPlainTextEdit(this);
    breakLongRunsAnywhere(_field);
    _field->setObjectName(QStringLiteral("annotationField"));
    _field->setPlaceholderText(kAnnotationHint);
    // Three text lines and 16 px around them: with a line spacing of 17 px, 3 * 17 + 16 = 67 px.
    // The height is fixed, so a longer note scrolls inside the field.
    _field->setFixedHeight(_field->fontMetrics().lineSpacing() * 3 + 16);
    layout->addWidget(_field);
    QHBoxLayout* row = aiDialogButtons(layout);
    _cancel = notesDialogButton(kAnnotationCancel, 2, this);
    _save = notesDialogButton(kAnnotationSave, 0, this);
    row->addWidget(_cancel);
    row->addWidget(_save);
    connect(_cancel, &QPushButton::clicked, this, [this] { OverlayHost::close(this, false); });
    // The text goes out as typed, untrimmed. Saving an empty field therefore still closes with a
    // QString, which the opener can tell from the false of a cancel by its type.
    connect(_save, &QPushButton::clicked, this, [this] { OverlayHost::close(this, _field->toPlainText()); });
    // Focus is requested from the event loop, once the constructor has returned and the opener
    // could show the dialog. With the field as context, the call is dropped if the field is
    // destroyed first.
    QTimer::singleShot(0, _field, qOverload<>(&QWidget::setFocus));
}

QSize NotesAnnotationDialog::sizeHint() const
{
    return notesDialogSize(this, kAnalysisWidth + 48);
}

QSize NotesDeepAnalysisDialog::sizeHint() const
{
    return notesDialogSize(this, kAnalysisWidth + 48);
}

// The response is read only during construction and its texts are copied into the widgets and
// _lines, so it need not outlive this call.
NotesDeepAnalysisDialog::NotesDeepAnalysisDialog(const DeepAnalysisResponse& response, QWidget* parent)
    : QWidget(parent)
{
    const QString type = response.targetType.value_or(QString());
    // Only the exact upper-case names match. A missing type, or one such as "word", gets the
    // sentence title.
    _title = type == QStringLiteral("WORD") ? kAnalysisWord
        : type == QStringLiteral("PHRASE")  ? kAnalysisPhrase
                                            : kAnalysisSentence;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(12);
    auto* head = new QHBoxLayout();
    head->setSpacing(8);
    head->addWidget(iconLabel(style::glyph::kPsychology, 24, style::kAnalysisButton.foreground, this));
    head->addWidget(notesDialogTitle(_title, this), 1);
    layout->addLayout(head);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    // Presence alone decides here: a target that is present but empty still gets its box, while
    // the fields below skip empty values. The target does not go into _lines.
    if (response.target) {
        QLabel* target = notesLabel(*response.target, 15, style::kAnalysisText, QFont::DemiBold, body);
        target->setObjectName(QStringLiteral("analysisTarget"));
        target->setWordWrap(true);
        target->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px; padding: 10px;")
                                  .arg(AppColors::css(style::kAnalysisTargetGround)));
        column->addWidget(target);
        column->addSpacing(12);
    }
    // Adds one labelled line and its plain copy. A missing or empty value adds nothing, not even
    // the gap, so absent fields leave no hole in the column.
    const auto field = [&](const QString& label, const std::optional<QString>& value, int gapAfter) {
        if (!value || value->isEmpty()) {
            return;
        }
        auto* line = new QLabel(body);
        line->setTextFormat(Qt::RichText);
        line->setWordWrap(true);
        line->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // The label reads its text as HTML, so the value is escaped; a "<" in an answer would
        // otherwise start a tag. The three arguments go in with a single arg() call, which keeps a
        // "%1" inside the value as plain text.
        line->setText(QStringLiteral("<span style=\"font-size:13px; color:%1;\"><b>%2：</b>%3</span>")
                          .arg(AppColors::css(style::kAnalysisText), label.toHtmlEscaped(), value->toHtmlEscaped()));
        column->addWidget(line);
        if (gapAfter > 0) {
            column->addSpacing(gapAfter);
        }
        // The copy takes the unescaped value, so "a < b" stays as it is and does not turn into "a
        // &lt; b".
        _lines << label + QStringLiteral("：") + *value;
    };
    // The order of these calls is the order on screen. They do not depend on the type: the fields
    // the answer filled decide what a word, a phrase or a sentence shows.
    field(QStringLiteral("翻译"), response.translationCn, 8);
    field(QStringLiteral("句子主干"), response.sentenceSkeleton, 8);
    field(QStringLiteral("音标"), response.phonetic, 0);
    field(QStringLiteral("词性"), response.pos, 0);
    field(QStringLiteral("短语类型"), response.phraseType, 0);
    field(QStringLiteral("中文释义"), response.meaningCn, 0);
    field(QStringLiteral("英文释义"), response.definitionEn, 0);
    field(QStringLiteral("构词法"), response.wordFormation, 0);
    // The heading appears only with at least one item below it. A list of two examples adds three
    // entries to _lines: the heading and two bullets.
    const auto list = [&](const QString& heading, const std::optional<QStringList>& items) {
        if (!items || items->isEmpty()) {
            return;
        }
        column->addSpacing(8);
        column->addWidget(notesLabel(heading, 13, style::kAnalysisText, QFont::DemiBold, body));
        _lines << heading;
        for (const QString& item : *items) {
            QLabel* line = notesLabel(QStringLiteral("• ") + item, 13, style::kAnalysisText, QFont::Normal, body);
            line->setWordWrap(true);
            column->addWidget(line);
            _lines << QStringLiteral("• ") + item;
        }
    };
    list(QStringLiteral("常见搭配"), response.collocations);
    list(QStringLiteral("例句"), response.examples);
    list(QStringLiteral("语法要点"), response.grammarPoints);
    list(QStringLiteral("学习建议"), response.learningTips);
    list(QStringLiteral("用法提醒"), response.usageNotes);
    // Takes the spare height when the content is shorter than the viewport, so the lines stay
    // together at the top.
    column->addStretch(1);
    scroll->setWidget(body);
    // After setWidget, which turns the content's own ground on.
    body->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    // As tall as the content at the dialog's width, scrolling beyond 420 px.
    scroll->setMinimumHeight(std::min(column->totalHeightForWidth(kAnalysisWidth) + 16, 420));
    layout->addWidget(scroll, 1);
    QHBoxLayout* row = aiDialogButtons(layout);
    QPushButton* close = notesDialogButton(kAnalysisClose, 2, this);
    close->setObjectName(QStringLiteral("analysisClose"));
    row->addWidget(close);
    connect(close, &QPushButton::clicked, this, [this] { OverlayHost::close(this); });
}

} // namespace kestrine
