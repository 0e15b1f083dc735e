/*
 * Builds the contents of a word node's detail card and reports taps on it as signals. showNode is
 * the entry point: it throws away the previous content widget, fills a new one from top to bottom,
 * hands it to the scroll area made in the constructor and works out the height that sizeHint
 * returns. The helpers addLine and addChips write into the content and column that showNode has
 * just set, so they depend on being called from there. Related words come from the engine's edges
 * and are kept beside their buttons, so that a tap can be turned back into a node.
 */
#include "features/vocabulary/presentation/graph/graph_node_card.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/widgets/button_variant.h"
#include "core/text/text_util.h"
#include "features/vocabulary/presentation/graph/force_graph_engine.h"
#include "features/vocabulary/presentation/graph/graph_canvas_math.h"
#include "features/vocabulary/presentation/vocabulary_style.h"
#include "shared/widgets/elided_label.h"
#include "shared/widgets/flow_layout.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrine {

namespace {

const QString kCardClose = QStringLiteral("关闭");
const QString kCardPhonetic = QStringLiteral("音标：");
const QString kCardDefinition = QStringLiteral("中文释义：");
const QString kCardDefinitionEn = QStringLiteral("英文释义：");
const QString kCardDifficulty = QStringLiteral("难度 L");
const QString kCardRelated = QStringLiteral("关联词汇：");
const QString kCardExpand = QStringLiteral("展开图谱");

constexpr char16_t kCardCloseIcon = 0xe5cd;
constexpr int kCardPadding = 16;
constexpr int kCardWordSize = 18;
constexpr int kCardBodySize = 13;
constexpr int kCardSmallSize = 12;

// Sizes are in pixels, not points, so the text keeps its proportion to the card's fixed pixel
// width and paddings whatever the screen's font scaling.
QFont graphCardFont(int pixelSize, QFont::Weight weight = QFont::Normal)
{
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QLabel* graphCardChip(const QString& text, QWidget* parent)
{
    auto* chip = new QLabel(text, parent);
    chip->setObjectName(QStringLiteral("graphCardChip"));
    chip->setTextFormat(Qt::PlainText);
    chip->setFont(graphCardFont(kCardSmallSize));
    // The object name in the selector limits the border and padding to the chip itself. name()
    // without a format gives "#rrggbb", so an alpha value in these three colours would be lost
    // here.
    chip->setStyleSheet(QStringLiteral("#graphCardChip { color: %1; background: %2; border: 1px solid %3;"
                                       " border-radius: 8px; padding: 2px 8px; }")
                            .arg(VocabularyStyle::bodyText().name(), VocabularyStyle::wordChipGround().name(),
                                VocabularyStyle::wordChipOutline().name()));
    return chip;
}

} // namespace

// Makes only the lasting frame: shadow, outer layout and an empty scroll area. Until the first
// showNode there is no content, the button getters return null and sizeHint has height 0.
GraphNodeCard::GraphNodeCard(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("graphNodeCard"));
    setFixedWidth(kWidth);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 4);
    shadow->setColor(VocabularyStyle::raisedShadow());
    setGraphicsEffect(shadow);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("graphNodeCardScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The width is fixed and the labels wrap, so overflow is meant to go downwards; only vertical
    // scrolling is offered.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("#graphNodeCardScroll { background: transparent; }"));
    // The viewport fills its own background by default, which would cover the rounded ground drawn
    // in paintEvent.
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
}

// Compares the node's id with both ends of each edge and takes the opposite end, so direction does
// not matter. For node A and the edges A-B, C-A and B-C the result is B, then C; the third edge
// touches A at neither end and is skipped.
std::vector<GraphRelatedWord> GraphNodeCard::relatedWords(const QString& nodeId, const ForceGraphEngine& engine)
{
    std::vector<GraphRelatedWord> related;
    for (const GraphEdge& edge : engine.edges()) {
        const QString* other = nullptr;
        if (edge.source == nodeId) {
            other = &edge.target;
        } else if (edge.target == nodeId) {
            other = &edge.source;
        } else {
            continue;
        }
        // An edge may name an id for which the engine has no node; indexOf then gives a negative
        // number, which must not be used as an index.
        const int index = engine.indexOf(*other);
        if (index < 0) {
            continue;
        }
        related.push_back({ engine.nodes()[index], relationLabel(edge.relation), relationColor(edge.relation) });
    }
    return related;
}

// Adds one wrapped line at the bottom of the column, so the order of calls is the order on the
// card. Needs _content and _column to be set already.
QLabel* GraphNodeCard::addLine(const QString& text, int pixelSize, const QColor& color)
{
    auto* label = new QLabel(text, _content);
    label->setObjectName(QStringLiteral("graphCardLine"));
    // Dictionary text is shown literally; with the default automatic format, text that looks like
    // markup would be rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(graphCardFont(pixelSize));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
    _column->addWidget(label);
    return label;
}

// Rebuilds the whole content instead of updating it, because which rows exist depends on the
// optional fields of the node. Widgets obtained earlier from relatedButtons, expandButton or
// closeButton are destroyed by this call, so callers must fetch them again afterwards.
void GraphNodeCard::showNode(const GraphNode& node, const ForceGraphEngine& engine)
{
    _node = node;
    // These pointers refer to buttons inside the old content, so they are dropped before it is
    // deleted.
    _related.clear();
    auto* scroll = findChild<QScrollArea*>(QStringLiteral("graphNodeCardScroll"));
    delete _content;
    // Created without a parent, since the scroll area becomes its owner in setWidget below.
    _content = new QWidget();
    _content->setObjectName(QStringLiteral("graphNodeCardContent"));
    _content->setAttribute(Qt::WA_TranslucentBackground);
    _column = new QVBoxLayout(_content);
    _column->setContentsMargins(kCardPadding, 12, kCardPadding, kCardPadding);
    _column->setSpacing(6);

    auto* head = new QHBoxLayout();
    _word = new QLabel(node.word, _content);
    _word->setObjectName(QStringLiteral("graphCardWord"));
    _word->setTextFormat(Qt::PlainText);
    _word->setWordWrap(true);
    _word->setFont(graphCardFont(kCardWordSize, QFont::Bold));
    // The stretch of 1 gives the word the spare width and lets a long one wrap, while the close
    // button stays at the top right.
    head->addWidget(_word, 1);
    _close = new QToolButton(_content);
    _close->setObjectName(QStringLiteral("graphCardClose"));
    _close->setToolTip(kCardClose);
    _close->setAutoRaise(true);
    _close->setCursor(Qt::PointingHandCursor);
    _close->setIcon(MaterialIcons::icon({ kCardCloseIcon, IconStyle::Filled }, VocabularyStyle::bodyText()));
    _close->setIconSize(QSize(18, 18));
    connect(_close, &QToolButton::clicked, this, &GraphNodeCard::closeRequested);
    head->addWidget(_close, 0, Qt::AlignTop);
    _column->addLayout(head);

    const QColor grey = VocabularyStyle::secondaryText();
    if (node.phonetic) {
        addLine(kCardPhonetic + *node.phonetic, kCardBodySize, grey);
    }
    if (node.definition) {
        addLine(kCardDefinition, kCardSmallSize, grey);
        addLine(*node.definition, kCardBodySize, VocabularyStyle::bodyText());
    }
    if (node.definitionEn) {
        addLine(kCardDefinitionEn, kCardSmallSize, grey);
        // The English meaning is limited to three lines by the elided label, unlike the Chinese
        // one, which wraps in full.
        auto* english = new ElidedLabel(3, _content);
        english->setObjectName(QStringLiteral("graphCardEnglish"));
        english->setFont(graphCardFont(kCardSmallSize));
        english->setColor(grey);
        english->setText(*node.definitionEn);
        _column->addWidget(english);
    }
    // Placed between the meanings and the expand button because it appends to the same column.
    addChips(node, engine);

    _expand = new QPushButton(kCardExpand, _content);
    _expand->setObjectName(QStringLiteral("graphCardExpand"));
    setButtonVariant(_expand, ButtonVariant::Filled);
    _expand->setCursor(Qt::PointingHandCursor);
    connect(_expand, &QPushButton::clicked, this, &GraphNodeCard::expandRequested);
    _column->addSpacing(4);
    _column->addWidget(_expand);

    // Done once the layout is complete, so the scroll area sizes a finished widget. It also takes
    // ownership of the content.
    scroll->setWidget(_content);
    // The scroll area makes its content fill its ground; this content shows the card's, so without
    // this the card's own painting would be clipped away under a content that paints nothing.
    _content->setAutoFillBackground(false);
    // As tall as the content, up to the card's maximum; longer content scrolls.
    const int contentHeight = _content->layout()->hasHeightForWidth() ? _content->layout()->heightForWidth(kWidth)
                                                                      : _content->sizeHint().height();
    // The 2 extra pixels are added before the limit is applied: content of 300 gives a card of
    // 302, and content of 600 gives 480 and scrolls.
    _preferredHeight = std::min(contentHeight + 2, kMaxHeight);
    // The size hint has just changed, and whoever places the card learns of it only through this
    // call.
    updateGeometry();
    update();
}

// Moving the rectangle in by half a pixel centres the 1 pixel pen on the outermost pixels: at a
// width of 260 the line runs from 0.5 to 259.5 and covers whole pixels, where the unshifted edge
// would be blurred and half cut off.
void GraphNodeCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(VocabularyStyle::divider(), 1));
    painter.setBrush(VocabularyStyle::wordChipGround());
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

QSize GraphNodeCard::sizeHint() const
{
    return { kWidth, _preferredHeight };
}

// Adds up to two groups: difficulty and category, then the related words. A group with nothing in
// it adds no widget, so it leaves no gap in the column.
void GraphNodeCard::addChips(const GraphNode& node, const ForceGraphEngine& engine)
{
    if (node.difficulty || node.category) {
        auto* holder = new QWidget(_content);
        auto* flow = new FlowLayout(holder, 6, 6);
        flow->setContentsMargins(0, 2, 0, 2);
        if (node.difficulty) {
            // A difficulty of 3 reads "难度 L3".
            flow->addWidget(graphCardChip(kCardDifficulty + QString::number(*node.difficulty), holder));
        }
        if (node.category) {
            // The category goes through the same label function as the edges, so both use the same
            // wording.
            flow->addWidget(graphCardChip(relationLabel(*node.category), holder));
        }
        _column->addWidget(holder);
    }

    // Stored even when empty, so the entries of the node shown before do not remain.
    _relatedWords = relatedWords(node.id, engine);
    if (_relatedWords.empty()) {
        return;
    }
    addLine(kCardRelated, kCardSmallSize, VocabularyStyle::secondaryText());
    auto* holder = new QWidget(_content);
    auto* flow = new FlowLayout(holder, 6, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    for (size_t i = 0; i < _relatedWords.size(); ++i) {
        const GraphRelatedWord& entry = _relatedWords[i];
        // A button treats "&" as the mark of a shortcut letter, so the word is escaped; the plain
        // text labels above need no such step.
        auto* chip
            = new QPushButton(entry.label + QStringLiteral(": ") + text::escapeMnemonics(entry.node.word), holder);
        chip->setObjectName(QStringLiteral("graphRelatedChip"));
        chip->setCursor(Qt::PointingHandCursor);
        chip->setFont(graphCardFont(kCardSmallSize, QFont::Medium));
        // The faint colours are written with their alpha as "#aarrggbb"; the short form would make
        // them opaque.
        chip->setStyleSheet(QStringLiteral("#graphRelatedChip { color: %1; background: %2; border: 1px solid %3;"
                                           " border-radius: 12px; padding: 3px 10px; }")
                                .arg(entry.color.name(), VocabularyStyle::faint(entry.color).name(QColor::HexArgb),
                                    VocabularyStyle::faint(entry.color, 0.4).name(QColor::HexArgb)));
        // The button remembers only its position; buttons and _relatedWords are filled in one
        // pass, so the same index fits both.
        connect(chip, &QPushButton::clicked, this, [this, i] {
            if (i < _relatedWords.size()) {
                // Copied before the signal goes out, because a receiver that calls showNode
                // replaces _relatedWords and would leave a reference into it dangling.
                const GraphNode neighbour = _relatedWords[i].node;
                Q_EMIT selectRequested(neighbour);
            }
        });
        flow->addWidget(chip);
        _related.push_back(chip);
    }
    _column->addWidget(holder);
}

QString GraphNodeCard::wordText() const
{
    return _word ? _word->text() : QString();
}

// Collects the text of the plain labels, chips for difficulty and category included, then that of
// the elided labels. The word itself is left out, and so are the related words, which are buttons.
QStringList GraphNodeCard::lines() const
{
    QStringList lines;
    if (!_content) {
        return lines;
    }
    for (const QLabel* label : _content->findChildren<QLabel*>()) {
        if (label != _word && !label->text().isEmpty()) {
            lines.append(label->text());
        }
    }
    for (const ElidedLabel* label : _content->findChildren<ElidedLabel*>()) {
        lines.append(label->text());
    }
    return lines;
}

} // namespace kestrine
