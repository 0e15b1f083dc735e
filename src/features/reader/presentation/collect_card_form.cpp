/*
 * Builds the body of the dialog that turns a quote into a study card: the quote itself, a
 * drop-down for the kind and a field for the answer. Each entry of the drop-down carries the
 * stored value as item data next to its visible label, and `kind()` returns that data.
 * `proposedKind` is independent of any form, so a caller can work out the kind to pass to the
 * constructor.
 */
#include "features/reader/presentation/collect_card_form.h"

#include "core/design_system/tokens/app_colors.h"
#include "core/text/text_util.h"
#include "features/reader/presentation/reader_form_field.h"
#include "features/study/domain/study_models.h"
#include "shared/widgets/drop_down_box.h"
#include "shared/widgets/plain_label.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrine {

const QString CollectCardForm::kAnswerLabel = QStringLiteral("释义 / 个人理解（可稍后补充）");

namespace {
const QString kWordKindLabel = QStringLiteral("生词");
const QString kSentenceKindLabel = QStringLiteral("难句");
} // namespace

CollectCardForm::CollectCardForm(const QString& quote, const QString& kind, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("collectCardForm"));
    const ColorScheme& scheme = ColorScheme::light();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    QLabel* quoted = plainLabel(quote, AppTypography::Role::BodyLarge, scheme.onSurface, this);
    quoted->setObjectName(QStringLiteral("collectQuote"));
    column->addWidget(quoted);
    _kind = new DropDownBox(this);
    _kind->setObjectName(QStringLiteral("cardKind"));
    _kind->addItem(kWordKindLabel, QString::fromLatin1(card_value::word));
    _kind->addItem(kSentenceKindLabel, QString::fromLatin1(card_value::sentence));
    // `findData` gives -1 for a kind that is not in the list; `std::max` turns that into 0, the
    // word entry, so something is selected in every case.
    _kind->setCurrentIndex(std::max(0, _kind->findData(kind)));
    column->addWidget(_kind);
    _answer = readerTextArea(kAnswerLabel, 4, 0, QString(), column, this);
    _answer->setObjectName(QStringLiteral("answerField"));
}

QString CollectCardForm::proposedKind(const QString& quote)
{
    // Trimmed first, so that white space picked up at the edges of a selection does not count: "
    // apple " is a word, while "give up" has a space inside and becomes a sentence. An empty quote
    // gives a word.
    const QStringView trimmed = text::trimView(quote);
    const bool spaced = std::any_of(trimmed.begin(), trimmed.end(), [](QChar c) { return text::isWhitespace(c); });
    return QString::fromLatin1(spaced ? card_value::sentence : card_value::word);
}

QString CollectCardForm::kind() const
{
    // The item data and not the label, so the labels can be reworded without changing what is
    // saved.
    return _kind->currentData().toString();
}

QString CollectCardForm::answer() const
{
    return _answer->toPlainText();
}

} // namespace kestrine
