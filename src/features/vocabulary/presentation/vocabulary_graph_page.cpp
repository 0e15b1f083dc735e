/*
 * Shows a graph of related words that can be loaded, generated or synced through the remote
 * service, with banners for messages and a card for the selected node. The state lives in _busy,
 * _info, _error, _selected and the engine; methods change it and then call render(), which copies
 * it to the widgets. The engine's replaced signal swaps the canvas and the empty state. The three
 * requests are coroutines: each notes _generation and the learner before it waits, then checks
 * both through stillFor() before it touches the page again.
 */
#include "features/vocabulary/presentation/vocabulary_graph_page.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/widgets/app_card.h"
#include "core/design_system/widgets/button_variant.h"
#include "core/design_system/widgets/fill_background.h"
#include "core/errors/error_text.h"
#include "core/providers/provider_container.h"
#include "core/text/text_util.h"
#include "features/vocabulary/data/vocabulary_remote_service.h"
#include "features/vocabulary/presentation/graph/force_graph_engine.h"
#include "features/vocabulary/presentation/graph/graph_banner.h"
#include "features/vocabulary/presentation/graph/graph_canvas.h"
#include "features/vocabulary/presentation/graph/graph_legend.h"
#include "features/vocabulary/presentation/graph/graph_node_card.h"
#include "features/vocabulary/presentation/graph/graph_stage.h"
#include "features/vocabulary/presentation/vocabulary_style.h"
#include "features/vocabulary/vocabulary_providers.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/flow_layout.h"
#include "shared/widgets/page_app_bar.h"
#include "shared/widgets/styled_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrine {

namespace {

const QString kGraphTitle = QStringLiteral("词汇图谱");
const QString kGraphReset = QStringLiteral("清空");
const QString kGraphWordLabel = QStringLiteral("单词");
const QString kGraphWordHint = QStringLiteral("如 happiness");
const QString kGraphGenerate = QStringLiteral("AI 生成");
const QString kGraphQuery = QStringLiteral("查询已有");
const QString kGraphSync = QStringLiteral("同步生词本");
const QString kGraphCounts = QStringLiteral("%1 节点 · %2 关系");
const QString kGraphEmptyTitle = QStringLiteral("还没有可展示的图谱");
const QString kGraphEmptyHint = QStringLiteral("输入单词后点「AI 生成」，或先从生词本同步节点。");
const QString kGraphEmptyGenerate = QStringLiteral("AI 生成词汇图谱");
const QString kGraphEnterQueryWord = QStringLiteral("请输入要查看的单词");
const QString kGraphEnterGenerateWord = QStringLiteral("请输入要生成的单词");
const QString kGraphLoaded = QStringLiteral("已加载 %1 个节点 / %2 条关系");
const QString kGraphNoStoredGraph = QStringLiteral("「%1」还没有已存图谱。可用下方「AI 生成」自动构建关系网络。");
const QString kGraphLoadFailed = QStringLiteral("加载失败：");
const QString kGraphGenerateFailed = QStringLiteral("生成失败");
const QString kGraphGenerated = QStringLiteral("已生成「%1」的关系网络（%2 节点 / %3 关系）");
const QString kGraphSynced = QStringLiteral("已把生词本同步为图谱节点；用「AI 生成」即可补上关系边。");
const QString kGraphSyncFailed = QStringLiteral("同步失败：");

// Glyphs drawn with the MaterialIcons fonts. Each fits in one UTF-16 unit, which is why a single
// QChar is enough to make the icon label of the empty state.
constexpr char16_t kGraphSparkleIcon = 0xe65f;
constexpr char16_t kGraphTreeIcon = 0xe97a;
constexpr char16_t kGraphSyncIcon = 0xe627;
constexpr char16_t kGraphHubIcon = 0xe9f4;
constexpr int kGraphFieldWidth = 200;
constexpr int kGraphEmptyIconSize = 56;

QPushButton* graphPageButton(const QString& label, char16_t glyph, ButtonVariant variant, QWidget* parent)
{
    auto* button = new QPushButton(label, parent);
    setButtonVariant(button, variant);
    button->setCursor(Qt::PointingHandCursor);
    // A filled button has a coloured ground, so its icon is white; on other variants the icon
    // takes the primary colour.
    const QColor iconColor = variant == ButtonVariant::Filled ? QColor(Qt::white) : VocabularyStyle::primary();
    button->setIcon(MaterialIcons::icon({ glyph, IconStyle::Filled }, iconColor));
    return button;
}

} // namespace

// The order matters: the layout must exist before setupAppBar() adds to it through layout(), and
// the controls and the stage must exist before render() touches them. The replaced signal is
// connected before any load can fill the engine.
VocabularyGraphPage::VocabularyGraphPage(std::optional<QString> word, PageContext context, QWidget* parent)
    : QWidget(parent)
    , _context(context)
    , _engine(new ForceGraphEngine({}, this))
{
    setObjectName(QStringLiteral("VocabularyGraphPage"));
    fillBackground(this, AppColors::color(AppColors::kPageBackground));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    setupAppBar();
    column->addWidget(setupControls());
    setupStage();
    column->addWidget(_stage, 1);
    connect(_engine, &ForceGraphEngine::replaced, this, &VocabularyGraphPage::showCanvasWhileData);
    // The watcher comes after the widgets because learnerChanged() renders. Without a container
    // there is no service to ask, and the three requests return without doing anything beyond
    // their check of the word.
    if (_context.container) {
        _learner = LearnerWatcher(*_context.container, this, [this] { learnerChanged(); });
    }
    render();

    // A page opened with a word looks up its stored graph only; it does not generate one.
    if (word && !word->isEmpty()) {
        _field->setText(*word);
        loadExisting();
    }
}

VocabularyGraphPage::~VocabularyGraphPage() = default;

GraphCanvas* VocabularyGraphPage::canvas() const
{
    return _canvas;
}

void VocabularyGraphPage::setupAppBar()
{
    auto* bar = new PageAppBar(kGraphTitle, _context.navigator, this);
    _spinner = new BusySpinner(18, 2, VocabularyStyle::spinner());
    _spinner->setObjectName(QStringLiteral("graphBusy"));
    bar->addWidget(_spinner);
    _reset = bar->addAction(icons::kRefresh, kGraphReset);
    _reset->setObjectName(QStringLiteral("graphReset"));
    connect(_reset, &QToolButton::clicked, this, &VocabularyGraphPage::resetView);
    layout()->addWidget(bar);
}

QWidget* VocabularyGraphPage::setupControls()
{
    auto* holder = new QWidget(this);
    auto* margins = new QVBoxLayout(holder);
    margins->setContentsMargins(12, 12, 12, 0);
    auto* card = new AppCard(holder);
    card->setObjectName(QStringLiteral("graphControls"));
    auto* flow = new FlowLayout(card, 12, 8);
    flow->setContentsMargins(12, 10, 12, 10);

    auto* fieldRow = new QWidget(card);
    auto* fieldLayout = new QHBoxLayout(fieldRow);
    fieldLayout->setContentsMargins(0, 0, 0, 0);
    fieldLayout->setSpacing(8);
    auto* label = new QLabel(kGraphWordLabel, fieldRow);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(VocabularyStyle::secondaryText().name()));
    fieldLayout->addWidget(label);
    _field = new QLineEdit(fieldRow);
    _field->setObjectName(QStringLiteral("graphWordField"));
    _field->setAccessibleName(kGraphWordLabel);
    _field->setPlaceholderText(kGraphWordHint);
    _field->setFixedWidth(kGraphFieldWidth);
    label->setBuddy(_field);
    // Enter in the field does the same as the query button: it loads a stored graph and does not
    // generate.
    connect(_field, &QLineEdit::returnPressed, this, &VocabularyGraphPage::startLoad);
    fieldLayout->addWidget(_field);
    flow->addWidget(fieldRow);

    _generate = graphPageButton(kGraphGenerate, kGraphSparkleIcon, ButtonVariant::Filled, card);
    _generate->setObjectName(QStringLiteral("graphGenerate"));
    connect(_generate, &QPushButton::clicked, this, &VocabularyGraphPage::startGenerate);
    flow->addWidget(_generate);
    _query = graphPageButton(kGraphQuery, kGraphTreeIcon, ButtonVariant::Outlined, card);
    _query->setObjectName(QStringLiteral("graphQuery"));
    connect(_query, &QPushButton::clicked, this, &VocabularyGraphPage::startLoad);
    flow->addWidget(_query);
    _sync = graphPageButton(kGraphSync, kGraphSyncIcon, ButtonVariant::Outlined, card);
    _sync->setObjectName(QStringLiteral("graphSync"));
    connect(_sync, &QPushButton::clicked, this, &VocabularyGraphPage::startSync);
    flow->addWidget(_sync);

    _counts = new QLabel(card);
    _counts->setObjectName(QStringLiteral("graphCounts"));
    // Gives the text the height of a button so that it lines up with the buttons in its row of the
    // flow. This needs _query to be built already.
    _counts->setMinimumHeight(_query->sizeHint().height());
    QFont small = _counts->font();
    small.setPixelSize(12);
    _counts->setFont(small);
    _counts->setStyleSheet(QStringLiteral("color: %1;").arg(VocabularyStyle::secondaryText().name()));
    flow->addWidget(_counts);
    margins->addWidget(card);
    return holder;
}

QWidget* VocabularyGraphPage::setupEmptyState()
{
    auto* icon = new QLabel(QString(QChar(kGraphHubIcon)));
    icon->setFont(MaterialIcons::font(IconStyle::Filled, kGraphEmptyIconSize));
    icon->setStyleSheet(QStringLiteral("color: %1;").arg(VocabularyStyle::graphEmptyIcon().name(QColor::HexArgb)));
    auto* title = new QLabel(kGraphEmptyTitle);
    QFont titleFont = title->font();
    titleFont.setPixelSize(16);
    titleFont.setWeight(QFont::Medium);
    title->setFont(titleFont);
    auto* hint = new QLabel(kGraphEmptyHint);
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color: %1;").arg(VocabularyStyle::secondaryText().name()));
    // Shares startGenerate() with the button in the controls, so it reads the same word field;
    // with that field empty it leads to the message asking for a word.
    _emptyGenerate = graphPageButton(kGraphEmptyGenerate, kGraphSparkleIcon, ButtonVariant::Filled, nullptr);
    _emptyGenerate->setObjectName(QStringLiteral("graphEmptyGenerate"));
    connect(_emptyGenerate, &QPushButton::clicked, this, &VocabularyGraphPage::startGenerate);
    // The shared column lets the wrapping hint take the whole width and the height of its lines.
    QWidget* empty = centeredColumn({ icon, title, hint, _emptyGenerate }, nullptr, 10);
    empty->setObjectName(QStringLiteral("graphEmpty"));
    return empty;
}

void VocabularyGraphPage::setupStage()
{
    _stage = new GraphStage(this);
    _empty = setupEmptyState();
    _stage->setBase(_empty);
    _infoBanner = new GraphBanner(VocabularyStyle::primary());
    _infoBanner->setObjectName(QStringLiteral("graphInfoBanner"));
    _stage->addTopStrip(_infoBanner);
    _errorBanner = new GraphBanner(VocabularyStyle::graphErrorBanner());
    _errorBanner->setObjectName(QStringLiteral("graphErrorBanner"));
    _stage->addTopStrip(_errorBanner);
    _legend = new GraphLegend();
    _stage->setBottomLeft(_legend);
    _card = new GraphNodeCard();
    // The card asks for selection changes and the page carries them out, so _selected, the canvas
    // highlight and the card stay in step through select().
    connect(_card, &GraphNodeCard::selectRequested, this, [this](const GraphNode& node) { select(node); });
    connect(_card, &GraphNodeCard::closeRequested, this, [this] { select(std::nullopt); });
    connect(_card, &GraphNodeCard::expandRequested, this, &VocabularyGraphPage::expandSelected);
    _stage->setBottomRight(_card);
}

// Runs on the engine's replaced signal and makes the base of the stage match the data. When one
// graph replaces another, neither branch applies and the same canvas stays.
void VocabularyGraphPage::showCanvasWhileData()
{
    if (_engine->hasData() && !_canvas) {
        _canvas = new GraphCanvas(_engine);
        _canvas->setObjectName(QStringLiteral("graphCanvas"));
        _canvas->setOnNodeTap([this](const std::optional<GraphNode>& node) { select(node); });
        // Hidden rather than deleted: render() keeps setting the enabled state of its button, and
        // the widget returns when the data is gone.
        _empty->hide();
        _stage->setBase(_canvas);
    } else if (!_engine->hasData() && _canvas) {
        // The view goes with the canvas: the next graph is fitted afresh.
        delete _canvas;
        _empty->show();
        _stage->setBase(_empty);
    }
}

// Writes the whole page state to the widgets, so it can be called after any change and repeated
// without harm. It does not fill the node card, only shows or hides it; select() fills it first.
void VocabularyGraphPage::render()
{
    _spinner->setVisible(_busy);
    for (QPushButton* button : { _generate, _query, _sync, _emptyGenerate }) {
        button->setEnabled(!_busy);
    }
    _counts->setVisible(_engine->hasData());
    // Each arg() replaces the lowest numbered placeholder left, so nodes come first: 3 nodes and 2
    // edges give "3 节点 · 2 关系".
    _counts->setText(kGraphCounts.arg(_engine->nodes().size()).arg(_engine->edges().size()));
    _infoBanner->setVisible(_info.has_value());
    _infoBanner->setMessage(_info.value_or(QString()));
    _errorBanner->setVisible(_error.has_value());
    _errorBanner->setMessage(_error.value_or(QString()));
    // There is no canvas until the engine has data, so a selection can be passed on only when one
    // exists.
    if (_canvas) {
        _canvas->setSelectedId(_selected ? std::optional<QString>(_selected->id) : std::nullopt);
    }
    _card->setVisible(_selected.has_value());
}

// The single way to pick a node, from the canvas or from the card; an empty value closes the card.
// The card is given the engine as well as the node, and is filled before render() shows it.
void VocabularyGraphPage::select(const std::optional<GraphNode>& node)
{
    _selected = node;
    if (node) {
        _card->showNode(*node, *_engine);
    }
    render();
}

// Drops all that belonged to the learner before, except the text in the word field. Raising
// _generation makes answers still on their way fail stillFor(). Since those answers then leave
// _busy alone, it has to be cleared here, or the buttons would stay disabled.
void VocabularyGraphPage::learnerChanged()
{
    ++_generation;
    _engine->setData(GraphData {});
    _selected.reset();
    _error.reset();
    _info.reset();
    _busy = false;
    render();
}

// Tells whether an answer may still be shown. A request begun at generation 0 is refused once
// learnerChanged() has raised it to 1, and nothing is touched then, because a newer request may
// own _busy by now. Callers must first check that the page is alive, as this is a member function.
bool VocabularyGraphPage::stillFor(int generation, const AccountGuard& learner)
{
    if (generation != _generation) {
        // The page has been cleared for another learner already.
        return false;
    }
    if (!learner.holds()) {
        // The answer is the learner's before; the watcher clears the rest once the change settles.
        _busy = false;
        // Generation is unchanged here, so learnerChanged() has not cleared the busy state;
        // rendering now stops the spinner and enables the buttons.
        render();
        return false;
    }
    return true;
}

// Clears the selection and both banners only. The graph, the word in the field and a running
// request stay as they are.
void VocabularyGraphPage::resetView()
{
    _selected.reset();
    _error.reset();
    _info.reset();
    render();
}

void VocabularyGraphPage::expandSelected()
{
    if (!_selected) {
        return;
    }
    // The word must be copied to the field before _selected is reset, which destroys it, and
    // before loadExisting(), which takes its word from the field.
    _field->setText(_selected->word);
    _selected.reset();
    render();
    loadExisting();
}

// A plain slot over the coroutine. The returned task is dropped, but a QCoro task starts at once
// and runs on without its handle, so the load still finishes.
void VocabularyGraphPage::startLoad()
{
    loadExisting();
}

void VocabularyGraphPage::startGenerate()
{
    generate();
}

void VocabularyGraphPage::startSync()
{
    sync();
}

// Looks up the stored graph of the word in the field. An empty word ends with a message before
// _busy is set, so no request is sent. sync() also awaits this method, so it must leave the page
// settled on every path.
QCoro::Task<> VocabularyGraphPage::loadExisting()
{
    const QString word = text::trim(_field->text());
    if (word.isEmpty()) {
        _error = kGraphEnterQueryWord;
        render();
        co_return;
    }
    if (!_context.container) {
        co_return;
    }
    _busy = true;
    render();
    // The page can be deleted while the request runs. This pointer lives in the coroutine frame
    // and turns null then, so it must be tested before any member is used after the wait.
    QPointer<VocabularyGraphPage> self = this;
    const int generation = _generation;
    // The learner the watcher told last: an answer that comes after another one took over is dropped.
    const LearnerKey learner = _learner.key();
    // The shared pointer in the coroutine frame keeps the service alive until the request has
    // ended.
    const std::shared_ptr<VocabularyRemoteService> remote = _context.container->read(vocabularyRemoteProvider(learner));
    std::optional<GraphData> graph;
    std::exception_ptr failure;
    try {
        QCoro::Task<std::optional<GraphData>> loading = remote->getGraph(word);
        graph = co_await std::move(loading);
    } catch (...) {
        // The exception is only kept here, so that the checks below come first and a failure meant
        // for another learner is dropped like any other late answer.
        failure = std::current_exception();
    }
    // The order matters: with the page gone, the short circuit keeps stillFor() from being called
    // on it.
    if (!self || !stillFor(generation, learner.guard())) {
        co_return;
    }
    // A failed load changes the error message only; the graph on screen and its selection stay.
    if (failure) {
        _error = kGraphLoadFailed + errorText(failure);
    } else if (graph && !graph->nodes.isEmpty()) {
        // The new graph goes in before render(), which reads the counts from the engine. The
        // selection is reset because its node belongs to the graph before.
        _engine->setData(*graph);
        _error.reset();
        _info = kGraphLoaded.arg(graph->nodes.size()).arg(graph->edges.size());
        _selected.reset();
    } else {
        // No graph and a graph without nodes are treated alike. The engine is not emptied, so a
        // graph already on screen stays, without its selection.
        _error = kGraphNoStoredGraph.arg(word);
        _selected.reset();
    }
    _busy = false;
    render();
}

// Asks the service to build a graph for the word and shows it. It follows the same steps as
// loadExisting(), but takes failure from the result instead of catching an exception.
QCoro::Task<> VocabularyGraphPage::generate()
{
    const QString word = text::trim(_field->text());
    if (word.isEmpty()) {
        _error = kGraphEnterGenerateWord;
        render();
        co_return;
    }
    if (!_context.container) {
        co_return;
    }
    // Puts the trimmed word back, so the field shows exactly what was sent: " happiness " becomes
    // "happiness".
    _field->setText(word);
    _busy = true;
    render();
    QPointer<VocabularyGraphPage> self = this;
    const int generation = _generation;
    // The learner the watcher told last: an answer that comes after another one took over is dropped.
    const LearnerKey learner = _learner.key();
    const std::shared_ptr<VocabularyRemoteService> remote = _context.container->read(vocabularyRemoteProvider(learner));
    QCoro::Task<GraphGenerateResult> generating = remote->generateGraph(word);
    const GraphGenerateResult result = co_await std::move(generating);
    if (!self || !stillFor(generation, learner.guard())) {
        co_return;
    }
    // A result without data is a failure: its own error text is shown, or the general message when
    // it has none. The graph on screen stays.
    if (!result.data) {
        _error = result.error.value_or(kGraphGenerateFailed);
    } else {
        _engine->setData(*result.data);
        _error.reset();
        _info = kGraphGenerated.arg(word).arg(result.data->nodes.size()).arg(result.data->edges.size());
        _selected.reset();
    }
    _busy = false;
    render();
}

// Has the service sync the graph, then reloads the word in the field so that the page can show the
// outcome. It needs no word of its own.
QCoro::Task<> VocabularyGraphPage::sync()
{
    if (!_context.container) {
        co_return;
    }
    _busy = true;
    render();
    QPointer<VocabularyGraphPage> self = this;
    const int generation = _generation;
    // The learner the watcher told last: an answer that comes after another one took over is dropped.
    const LearnerKey learner = _learner.key();
    const std::shared_ptr<VocabularyRemoteService> remote = _context.container->read(vocabularyRemoteProvider(learner));
    std::exception_ptr failure;
    try {
        QCoro::Task<> syncing = remote->syncGraph();
        co_await std::move(syncing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !stillFor(generation, learner.guard())) {
        co_return;
    }
    if (failure) {
        _error = kGraphSyncFailed + errorText(failure);
    } else {
        // With an empty field loadExisting() would report a missing word, which would look like an
        // error of the sync, so the reload is skipped.
        if (!text::trim(_field->text()).isEmpty()) {
            QCoro::Task<> loading = loadExisting();
            co_await std::move(loading);
            // The reload waits as well, so the page may have gone or the learner changed since the
            // check above; both are tested again.
            if (!self || !stillFor(generation, learner.guard())) {
                co_return;
            }
        }
        // Set after the reload so that it replaces the loaded message from there. An error left by
        // the reload stays in its own banner beside it.
        _info = kGraphSynced;
    }
    // The reload may have cleared _busy already; this covers the paths without one, the failure
    // and the empty field.
    _busy = false;
    render();
}

} // namespace kestrine
