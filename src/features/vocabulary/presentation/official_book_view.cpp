/*
 * Shows one official word book with its import buttons, its units as tick boxes and a preview of
 * words. The owner holds the state: setState copies it into the widgets, while clicks only go out
 * as signals and come back as a new state. Rows and word chips are costly to rebuild, so they are
 * renewed only when the content serial changes; texts, enabled buttons, the visible units view and
 * the ticks are refreshed on each call.
 */
#include "features/vocabulary/presentation/official_book_view.h"

#include "core/design_system/widgets/app_card.h"
#include "core/design_system/widgets/button_variant.h"
#include "core/design_system/widgets/text_label.h"
#include "core/text/text_util.h"
#include "features/vocabulary/presentation/vocabulary_style.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/exclusive_column.h"
#include "shared/widgets/flow_layout.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrine {

namespace {

const QString kOfficialImportAll = QStringLiteral("导入整本");
const QString kOfficialImportUnits = QStringLiteral("导入选中单元 ");
const QString kOfficialUnitsFailed = QStringLiteral("单元加载失败");
const QString kOfficialUnitsEmpty = QStringLiteral("该词库暂无单元。");
const QString kOfficialUnitWords = QStringLiteral("%1 词");
const QString kOfficialPreviewTitle = QStringLiteral("单元单词预览");
const QString kOfficialNoPreview = QStringLiteral("（无预览）");
const QString kOfficialFailureMark = QStringLiteral("失败");

// Writes the colour as "#aarrggbb", which Qt style sheets accept, so half-transparent red becomes
// "#80ff0000" and keeps its alpha.
QString officialCss(const QColor& color)
{
    return color.name(QColor::HexArgb);
}

// One word of the preview: an outlined rounded label.
QLabel* officialWordChip(const QString& word, QWidget* parent)
{
    QLabel* chip = textLabel(word, AppTypography::Role::LabelLarge, VocabularyStyle::wordChipText(), parent);
    chip->setObjectName(QStringLiteral("officialWordChip"));
    // Without wrapping a chip keeps its word on one line, and the flow layout moves whole chips to
    // the next row.
    chip->setWordWrap(false);
    chip->setStyleSheet(
        QStringLiteral("QLabel { background: %1; border: 1px solid %2; border-radius: 8px;"
                       " padding: 5px 12px; }")
            .arg(officialCss(VocabularyStyle::wordChipGround()), officialCss(VocabularyStyle::wordChipOutline())));
    return chip;
}

} // namespace

OfficialBookView::OfficialBookView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("officialBookView"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(16);
    // The three steps append to the same column, so their order is the order on screen, and the
    // stretch at the end of the last one keeps everything at the top.
    setupHeader();
    setupUnits();
    setupPreview();
}

QString OfficialBookView::importUnitsLabel(size_t ticked)
{
    return kOfficialImportUnits + QString::number(ticked);
}

// Judges by wording alone: "失败" anywhere in the message makes it a failure. Changing the text of
// import messages can therefore change their colour.
bool OfficialBookView::isFailureMessage(const QString& message)
{
    return message.contains(kOfficialFailureMark);
}

void OfficialBookView::setupHeader()
{
    _title = textLabel(QString(), AppTypography::Role::HeadlineSmall, VocabularyStyle::bodyText(), this);
    _title->setObjectName(QStringLiteral("officialBookName"));
    _column->addWidget(_title);
    _message = textLabel(QString(), AppTypography::Role::BodyMedium, VocabularyStyle::resultText(), this);
    _message->setObjectName(QStringLiteral("officialImportMessage"));
    // Hidden until a state brings a message, so the empty label takes no space.
    _message->hide();
    _column->addWidget(_message);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(12);
    _importAll = new QPushButton(kOfficialImportAll, this);
    _importAll->setObjectName(QStringLiteral("officialImportAll"));
    setButtonVariant(_importAll, ButtonVariant::Filled);
    connect(_importAll, &QPushButton::clicked, this, &OfficialBookView::importAllClicked);
    buttons->addWidget(_importAll);
    _importUnits = new QPushButton(importUnitsLabel(0), this);
    _importUnits->setObjectName(QStringLiteral("officialImportUnits"));
    setButtonVariant(_importUnits, ButtonVariant::Tonal);
    connect(_importUnits, &QPushButton::clicked, this, &OfficialBookView::importUnitsClicked);
    buttons->addWidget(_importUnits);
    buttons->addStretch(1);
    _column->addLayout(buttons);
}

void OfficialBookView::setupUnits()
{
    // Loading, failure, no units and the rows share one place in the column; setState decides
    // which of them is visible.
    _unitStates = new ExclusiveColumn(this);
    _unitsLoading = new QWidget(_unitStates);
    auto* ring = new QVBoxLayout(_unitsLoading);
    ring->addWidget(new BusySpinner(32, 4, VocabularyStyle::spinner(), _unitsLoading), 0, Qt::AlignHCenter);
    _unitStates->addView(_unitsLoading);
    _unitsFailed
        = textLabel(kOfficialUnitsFailed, AppTypography::Role::BodyMedium, VocabularyStyle::bodyText(), _unitStates);
    _unitStates->addView(_unitsFailed);
    _unitsEmpty
        = textLabel(kOfficialUnitsEmpty, AppTypography::Role::BodyMedium, VocabularyStyle::bodyText(), _unitStates);
    _unitStates->addView(_unitsEmpty);
    _unitRows = new AppCard(_unitStates);
    _unitColumn = new QVBoxLayout(_unitRows);
    _unitColumn->setContentsMargins(16, 8, 16, 8);
    _unitColumn->setSpacing(0);
    _unitStates->addView(_unitRows);
    _column->addWidget(_unitStates);
}

void OfficialBookView::setupPreview()
{
    _column->addWidget(
        textLabel(kOfficialPreviewTitle, AppTypography::Role::TitleMedium, VocabularyStyle::bodyText(), this));
    _preview = new QWidget(this);
    _preview->setObjectName(QStringLiteral("officialPreview"));
    // The layout installs itself on _preview through its parent argument; showWords gets it back
    // with layout().
    new FlowLayout(_preview);
    _column->addWidget(_preview);
    _column->addStretch(1);
}

QWidget* OfficialBookView::currentUnitsState() const
{
    return _unitStates->currentWidget();
}

// Gives the words in display order. For an empty word list it holds the "no preview" note, and
// when the words have not loaded it is empty.
QStringList OfficialBookView::previewTexts() const
{
    QStringList texts;
    for (const QLabel* label : _previewLabels) {
        texts << label->text();
    }
    return texts;
}

// Safe to repeat with the same state. The units and the words share one serial, so a change in
// either must arrive with a new contentSerial, or the old rows and chips stay.
void OfficialBookView::setState(const State& state)
{
    _title->setText(state.book.bookName);
    _message->setVisible(state.message.has_value());
    if (state.message) {
        _message->setText(*state.message);
        setLabelColor(_message,
            isFailureMessage(*state.message) ? VocabularyStyle::failureText() : VocabularyStyle::resultText());
    }
    _importAll->setEnabled(!state.importing);
    _importUnits->setText(importUnitsLabel(state.ticked.size()));
    // Needs at least one ticked unit and no running import, while importing the whole book depends
    // only on the latter.
    _importUnits->setEnabled(!state.importing && !state.ticked.empty());

    if (_shownSerial != state.contentSerial) {
        _shownSerial = state.contentSerial;
        // When the units hold no value, an empty list is passed, which clears the rows of the book
        // shown before.
        showUnits(state.units.valueOrNull().value_or(std::vector<OfficialUnit> {}));
        showWords(state.words);
    }
    // The value is read only in the third test, once loading and failure are excluded.
    if (state.units.isLoading()) {
        _unitStates->setCurrentWidget(_unitsLoading);
    } else if (state.units.hasError()) {
        _unitStates->setCurrentWidget(_unitsFailed);
    } else if (state.units.value().empty()) {
        _unitStates->setCurrentWidget(_unitsEmpty);
    } else {
        _unitStates->setCurrentWidget(_unitRows);
    }
    // Runs after showUnits, so freshly made boxes get their ticks too. With the ids 5, 7, 9 and
    // the ticked list 7, 9, the second and third boxes are checked and the button above counts 2.
    // A box the user clicked goes back if the state does not contain its id.
    for (size_t i = 0; i < _unitBoxes.size(); ++i) {
        // Keeps setChecked from sending toggled, so writing the state into a box cannot look like
        // a user's action.
        const QSignalBlocker blocker(_unitBoxes[i]);
        _unitBoxes[i]->setChecked(
            std::find(state.ticked.begin(), state.ticked.end(), _unitIds[i]) != state.ticked.end());
    }
}

// Replaces the rows and refills _unitBoxes and _unitIds together; setState relies on both having
// the same length and order.
void OfficialBookView::showUnits(const std::vector<OfficialUnit>& units)
{
    // Only direct children, which are the rows: a row deletes its own box and label, so a
    // recursive search would lead to deleting those twice. The layout drops the rows as they are
    // destroyed.
    qDeleteAll(_unitRows->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    _unitBoxes.clear();
    _unitIds.clear();
    for (const OfficialUnit& unit : units) {
        auto* row = new QWidget(_unitRows);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 4, 0, 4);
        // A tick box reads "&" as a shortcut mark, so a unit name containing one is escaped to
        // show it.
        auto* box = new QCheckBox(text::escapeMnemonics(unit.unitName), row);
        box->setObjectName(QStringLiteral("officialUnitBox"));
        box->setFont(AppTypography::font(AppTypography::Role::BodyLarge));
        const qint64 unitId = unit.unitId;
        // Uses clicked, which only a user's action or click() sends, and passes the unit's id,
        // since positions change when the rows are rebuilt.
        connect(box, &QCheckBox::clicked, this, [this, unitId](bool checked) { Q_EMIT unitToggled(unitId, checked); });
        line->addWidget(box, 1);
        line->addWidget(textLabel(kOfficialUnitWords.arg(unit.wordCount.value_or(0)), AppTypography::Role::BodyMedium,
            VocabularyStyle::secondaryText(), row));
        _unitColumn->addWidget(row);
        _unitBoxes.push_back(box);
        _unitIds.push_back(unitId);
    }
}

// Clears the old preview first, so while words are loading or have failed the area is blank
// instead of showing words of an earlier content.
void OfficialBookView::showWords(const AsyncValue<std::vector<OfficialWordRel>>& words)
{
    qDeleteAll(_previewLabels);
    _previewLabels.clear();
    if (!words.isData()) {
        return;
    }
    QLayout* flow = _preview->layout();
    if (words.value().empty()) {
        QLabel* none = textLabel(
            kOfficialNoPreview, AppTypography::Role::BodyMedium, VocabularyStyle::secondaryText(), _preview);
        none->setWordWrap(false);
        flow->addWidget(none);
        // The note is stored like a chip, so the next call removes it the same way.
        _previewLabels << none;
        return;
    }
    for (const OfficialWordRel& word : words.value()) {
        QLabel* chip = officialWordChip(word.word, _preview);
        flow->addWidget(chip);
        _previewLabels << chip;
    }
}

} // namespace kestrine
