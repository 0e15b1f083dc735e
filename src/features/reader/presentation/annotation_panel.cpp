/*
 * Shows a list of annotations as cards in a scrolling column, under a title with the count, a
 * retry button and an empty hint. `setAnnotations` stores the whole list, drops the old cards and
 * makes the first batch; the scroll bar's signals then lead to `scrolled`, which adds further
 * batches. The number of items in `_cards` is also the index of the next annotation to show, so
 * nothing but cards may go into that layout. The signals of the cards are passed on unchanged as
 * the panel's own.
 */
#include "features/reader/presentation/annotation_panel.h"

#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/widgets/button_variant.h"
#include "features/reader/presentation/annotation_card.h"
#include "features/reader/presentation/reader_grip_bar.h"
#include "shared/widgets/plain_label.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrine {

namespace {

const QString kPanelTitle = QStringLiteral("学习批注 %1");
const QString kLoadFailed = QStringLiteral("批注加载失败，点击重试");
const QString kEmptyHint = QStringLiteral("选择原文即可高亮或写批注");

} // namespace

AnnotationPanel::AnnotationPanel(QWidget* parent)
    : QScrollArea(parent)
{
    setObjectName(QStringLiteral("annotationPanel"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const ColorScheme& scheme = ColorScheme::light();

    auto* column = new QWidget(this);
    column->setObjectName(QStringLiteral("annotationColumn"));
    auto* rows = new QVBoxLayout(column);
    rows->setContentsMargins(16, 16, 16, 16);
    rows->setSpacing(8);
    _grip = new ReaderGripBar(column);
    rows->addWidget(_grip, 0, Qt::AlignHCenter);
    _title = plainLabel(kPanelTitle.arg(0), AppTypography::Role::TitleMedium, scheme.onSurface, column);
    _title->setObjectName(QStringLiteral("annotationPanelTitle"));
    rows->addWidget(_title);
    _retry = new QPushButton(kLoadFailed, column);
    _retry->setObjectName(QStringLiteral("annotationRetry"));
    setButtonVariant(_retry, ButtonVariant::Text);
    connect(_retry, &QPushButton::clicked, this, &AnnotationPanel::retryRequested);
    rows->addWidget(_retry, 0, Qt::AlignLeft);
    _hint = plainLabel(kEmptyHint, AppTypography::Role::BodyMedium, scheme.onSurfaceVariant, column);
    _hint->setObjectName(QStringLiteral("annotationHint"));
    rows->addWidget(_hint);
    _cards = new QVBoxLayout();
    _cards->setSpacing(8);
    rows->addLayout(_cards);
    rows->addStretch(1);
    setWidget(column);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &AnnotationPanel::scrolled);
    // Covers the cases where no scrolling happens: if a batch is too short to fill the viewport,
    // or the panel grows, the range changes while the value may stay the same. Without this the
    // remaining cards could not be reached.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this]() { scrolled(verticalScrollBar()->value()); });
    // Puts title, hint and retry button into their empty state. It gets past the early return only
    // because `_shown` is still false, since an empty list and no failure equal the members'
    // defaults.
    setAnnotations({}, false);
}

void AnnotationPanel::setAnnotations(const std::vector<LearningAnnotation>& annotations, bool failed)
{
    // An unchanged list keeps its cards, and with them the batches already made by scrolling.
    if (_shown && annotations == _annotations && failed == _failed) {
        return;
    }
    _shown = true;
    _annotations = annotations;
    _failed = failed;
    _title->setText(kPanelTitle.arg(annotations.size()));
    _retry->setVisible(failed);
    // The hint and the retry button exclude each other: after a failure an empty list says nothing
    // about what the learner has.
    _hint->setVisible(annotations.empty() && !failed);
    // `takeAt` hands over the layout item but not the widget in it, so both are disposed of
    // separately. The widget is hidden at once because it stays a child of the column until the
    // event loop deletes it, and deletion is deferred because this call may have begun in one of
    // the card's own signals.
    while (QLayoutItem* item = _cards->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    addBatch();
}

int AnnotationPanel::cardCount() const
{
    return _cards->count();
}

void AnnotationPanel::addBatch()
{
    QWidget* column = widget();
    // Continues where the last batch stopped. With 100 annotations the calls cover 0 to 39, 40 to
    // 79 and 80 to 99; a further call would find `from` equal to `to` and add nothing.
    const size_t from = size_t(_cards->count());
    const size_t to = std::min(_annotations.size(), from + kBatch);
    for (size_t i = from; i < to; ++i) {
        auto* card = new AnnotationCard(_annotations[i], column);
        connect(card, &AnnotationCard::locateRequested, this, &AnnotationPanel::locateRequested);
        connect(card, &AnnotationCard::editRequested, this, &AnnotationPanel::editRequested);
        connect(card, &AnnotationCard::deleteRequested, this, &AnnotationPanel::deleteRequested);
        _cards->addWidget(card);
    }
}

void AnnotationPanel::scrolled(int value)
{
    // Near the end of what is made, and more to come: the next batch.
    const QScrollBar* bar = verticalScrollBar();
    // Starts one viewport height before the end: with a maximum of 5000 and a viewport 600 high,
    // the next batch is made from value 4400 on. If everything fits, the maximum is 0 and the test
    // holds at value 0 as well.
    if (size_t(_cards->count()) < _annotations.size() && value >= bar->maximum() - viewport()->height()) {
        addBatch();
    }
}

AnnotationCard* AnnotationPanel::card(const QString& annotationId) const
{
    // Searches only the cards made so far, so null can also mean that the annotation is in the
    // list but its batch has not been reached.
    for (int i = 0; i < _cards->count(); ++i) {
        auto* card = qobject_cast<AnnotationCard*>(_cards->itemAt(i)->widget());
        if (card && card->annotation().id == annotationId) {
            return card;
        }
    }
    return nullptr;
}

} // namespace kestrine
