/*
 * Shows a note's annotations, vocabulary, sentences and attachments as four tabs, one page at a
 * time. Provider listeners store their latest value in a slot and call refresh, which updates the
 * header counts, builds the active page if it is missing and refills the pages built so far. The
 * article id is either given or looked up from the document id. A changed id or learner closes the
 * article's list subscriptions, clears their slots and listens again with the current key. The
 * widgets must be set up before any watching starts, because the listeners draw into them.
 */
#include "features/notes/presentation/library/notes_right_panel.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/widgets/fill_background.h"
#include "core/design_system/widgets/tappable_card.h"
#include "core/session/account_guard.h"
#include "core/text/text_util.h"
#include "features/notes/notes_providers.h"
#include "features/notes/presentation/library/notes_attachments_tab.h"
#include "features/notes/presentation/library/notes_panel_list_view.h"
#include "features/notes/presentation/library/notes_right_panel_cards.h"
#include "features/notes/presentation/library/notes_right_panel_style.h"
#include "features/notes/presentation/library/notes_sentences_tab.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrine {

namespace {

const QString kPanelNoData = QStringLiteral("暂无数据");
const QString kPanelClose = QStringLiteral("关闭");

struct PanelTabLook {
    QString label;
    QRgb accent;
    QRgb tint;
    QString emptyMessage;
    char16_t glyph;
};

// Indexed by the numeric value of Tab, as are the header buttons and the counts in refreshHeader,
// so a change in the order of the tabs has to be made in all of them together.
const std::array<PanelTabLook, 4>& panelTabLooks()
{
    static const std::array<PanelTabLook, 4> looks { {
        { QStringLiteral("批注"), rightpanel::kAnnotationAccent, rightpanel::kAnnotationTint,
            QStringLiteral("选中文本后点击「添加批注」"), rightpanel::kIconNote },
        { QStringLiteral("生词"), rightpanel::kVocabularyAccent, rightpanel::kVocabularyTint,
            QStringLiteral("使用「切句与词库识别」或「AI翻译」\n自动生成生词"), icons::kSpellcheck },
        { QStringLiteral("好句"), rightpanel::kSentenceAccent, rightpanel::kSentenceTint,
            QStringLiteral("暂无收藏好句"), icons::kFormatQuote },
        { QStringLiteral("附件"), rightpanel::kAttachmentAccent, rightpanel::kAttachmentTint,
            QStringLiteral("暂无附件"), icons::kAttachFile },
    } };
    return looks;
}

// A slot that was never filled and a value still without data both count as 0, which refreshHeader
// shows as a label without a number.
template <class T> int panelCount(const std::optional<AsyncValue<std::vector<T>>>& value)
{
    return value && value->hasValue() ? int(value->value().size()) : 0;
}

} // namespace

NotesRightPanel::NotesRightPanel(PageContext context, std::optional<QString> docId, std::optional<qint64> articleId,
    std::optional<Tab> initialTab, QWidget* parent)
    : QWidget(parent)
    , _context(context)
    , _docId(std::move(docId))
    , _articleId(articleId)
    , _activeTab(initialTab.value_or(Tab::Annotation))
{
    fillBackground(this, AppColors::color(rightpanel::kPanelGround));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setupHeader();
    setupBody();
    // The session comes first because the article's lists are requested with the learner's key.
    // Without a container nothing is watched, and the refresh below still builds the first page
    // with its no-data message.
    if (_context.container) {
        watchSession();
        watchArticle();
    }
    refresh();
}

NotesRightPanel::~NotesRightPanel() = default;

void NotesRightPanel::setupHeader()
{
    auto* header = new QWidget(this);
    // The style below selects by this name, so the bottom border stays on the header and is not
    // inherited by the buttons inside it.
    header->setObjectName(QStringLiteral("rightPanelHeader"));
    header->setStyleSheet(QStringLiteral("#rightPanelHeader { border-bottom: 1px solid %1; }")
                              .arg(AppColors::css(rightpanel::kCardBorder)));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(6, 8, 2, 8);
    row->setSpacing(2);
    for (size_t i = 0; i < _tabButtons.size(); ++i) {
        auto* button = new QPushButton(panelTabLooks()[i].label, header);
        button->setCursor(Qt::PointingHandCursor);
        button->setFlat(true);
        // The index is captured by value, so each button keeps its own tab after the loop has
        // moved on.
        connect(button, &QPushButton::clicked, this, [this, i] { setActiveTab(Tab(i)); });
        _tabButtons[i] = button;
        row->addWidget(button);
    }
    row->addStretch(1);
    _close = new QToolButton(header);
    _close->setAutoRaise(true);
    _close->setToolTip(kPanelClose);
    _close->setCursor(Qt::PointingHandCursor);
    _close->setIcon(MaterialIcons::icon({ icons::kChevronRight }, AppColors::color(rightpanel::kMutedText)));
    _close->setIconSize(QSize(20, 20));
    _close->setFixedSize(28, 28);
    connect(_close, &QToolButton::clicked, this, &NotesRightPanel::closeRequested);
    row->addWidget(_close);
    layout()->addWidget(header);
}

void NotesRightPanel::setupBody()
{
    auto* body = new QWidget(this);
    _body = new QStackedLayout(body);
    layout()->addWidget(body);
    // The stretch factor can be set once the body is in the layout, not before. The cast relies on
    // the constructor having installed a QVBoxLayout.
    static_cast<QVBoxLayout*>(layout())->setStretchFactor(body, 1);
}

QWidget* NotesRightPanel::builtTab(Tab tab) const
{
    switch (tab) {
    case Tab::Annotation:
        return _annotationList;
    case Tab::Vocabulary:
        return _vocabularyList;
    case Tab::Sentence:
        return _sentences;
    case Tab::Attachment:
        return _attachments;
    }
    return nullptr;
}

// A tab's page is built the first time it shows or is asked for: the panel shows one at a time, and
// a new panel comes with every note.
QWidget* NotesRightPanel::buildTab(Tab tab)
{
    QWidget* body = _body->parentWidget();
    const PanelTabLook& look = panelTabLooks()[size_t(tab)];
    QWidget* page = nullptr;
    switch (tab) {
    case Tab::Annotation:
        page = _annotationList = new NotesPanelListView(look.glyph, AppColors::color(look.accent), body);
        break;
    case Tab::Vocabulary:
        page = _vocabularyList = new NotesPanelListView(look.glyph, AppColors::color(look.accent), body);
        break;
    case Tab::Sentence:
        page = _sentences = new NotesSentencesTab(_context, body);
        break;
    case Tab::Attachment:
        page = _attachments = new NotesAttachmentsTab(_context, body);
        break;
    }
    // Pages are stacked in the order they are built, not in tab order, so a page's stack index
    // says nothing about its tab. That is why refresh switches by widget.
    _body->addWidget(page);
    return page;
}

// Gives the page without making its tab active. A page built here is filled at once, because the
// next refresh may not come until some value changes.
QWidget* NotesRightPanel::tabPage(Tab tab)
{
    if (QWidget* built = builtTab(tab)) {
        return built;
    }
    QWidget* page = buildTab(tab);
    refreshTab(tab);
    return page;
}

QPushButton* NotesRightPanel::addSentenceButton()
{
    return sentencesTab()->addButton();
}

NotesAttachmentsTab* NotesRightPanel::attachmentsTab()
{
    tabPage(Tab::Attachment);
    return _attachments;
}

NotesSentencesTab* NotesRightPanel::sentencesTab()
{
    tabPage(Tab::Sentence);
    return _sentences;
}

// Builds the page if needed and returns the list inside it. The attachments tab has no such list,
// so asking for it gives null, although its page is built all the same.
NotesPanelListView* NotesRightPanel::listView(Tab which)
{
    tabPage(which);
    switch (which) {
    case Tab::Annotation:
        return _annotationList;
    case Tab::Vocabulary:
        return _vocabularyList;
    case Tab::Sentence:
        return _sentences->listView();
    case Tab::Attachment:
        break;
    }
    return nullptr;
}

void NotesRightPanel::setActiveTab(Tab tab)
{
    _activeTab = tab;
    refresh();
}

// On a change of learner, _local and the list subscriptions are renewed before the refresh, so the
// pages are not redrawn with the previous learner's rows. The resolved article id is kept.
void NotesRightPanel::watchSession()
{
    ProviderContainer& container = *_context.container;
    _learner = LearnerWatcher(container, this, [this] {
        _local = !_learner.key().guard().usesService();
        // The note's side lists as the next learner reads them.
        watchArticleLists();
        refresh();
    });
    // Needed before the constructor's closing refresh, which reads _local to decide whether a
    // document without an article shows content.
    _local = !_learner.key().guard().usesService();
}

// With a document id, attachments come from the document's own provider and do not wait for an
// article id. A given article id is used as it is and skips the lookup; with neither id there is
// nothing to watch and the pages show the no-data message.
void NotesRightPanel::watchArticle()
{
    ProviderContainer& container = *_context.container;
    if (_docId) {
        _attachmentsSubscription = container.listen(
            localArticleAttachmentsProvider(*_docId),
            [this](const auto&, const auto& next) {
                _attachmentsValue = next;
                refresh();
            },
            true);
    }
    if (_articleId) {
        _resolvedArticleId = _articleId;
        watchArticleLists();
        return;
    }
    if (!_docId) {
        return;
    }
    const auto follow = [this](const AsyncValue<std::optional<qint64>>& lookup) {
        const std::optional<qint64> found = lookup.hasValue() ? lookup.value() : std::nullopt;
        // An unchanged id leaves the running subscriptions and their values alone. For example, 7
        // followed by 7 does nothing, while 7 followed by a lookup without a value closes the
        // lists and empties their slots.
        if (found == _resolvedArticleId) {
            return;
        }
        // Has to be stored before the call below, which reads it to choose the providers.
        _resolvedArticleId = found;
        watchArticleLists();
    };
    follow(container.read(lookupArticleIdProvider(*_docId)));
    _lookupSubscription
        = container.listen(lookupArticleIdProvider(*_docId), [this, follow](const auto&, const auto& next) {
              follow(next);
              refresh();
          });
}

// Safe to call again on each change of article or learner: it first drops what the earlier call
// set up, and clearing the slots keeps old rows from showing until new values arrive. Without an
// article it stops there.
void NotesRightPanel::watchArticleLists()
{
    _annotationsSubscription.close();
    _vocabularySubscription.close();
    _sentencesSubscription.close();
    _annotationsValue.reset();
    _vocabularyValue.reset();
    _sentencesValue.reset();
    // With a document id the attachments subscription belongs to watchArticle and must survive
    // this call, since nothing here would open it again.
    if (!_docId) {
        _attachmentsSubscription.close();
        _attachmentsValue.reset();
    }
    if (!_resolvedArticleId) {
        return;
    }
    ProviderContainer& container = *_context.container;
    const LearnersOwn<qint64> id { _learner.key(), *_resolvedArticleId };
    // Makes a listener that writes into one slot. The slot is captured by reference, so it must be
    // a member of the panel and not a local variable.
    const auto keep = [this](auto& slot) {
        return [this, &slot](const auto&, const auto& next) {
            slot = next;
            refresh();
        };
    };
    // Annotations are keyed by the article id alone, while the other lists also carry the
    // learner's key.
    _annotationsSubscription = container.listen(articleAnnotationsProvider(id.item), keep(_annotationsValue), true);
    _vocabularySubscription = container.listen(articleVocabulariesProvider(id), keep(_vocabularyValue), true);
    _sentencesSubscription = container.listen(articleSentencesProvider(id), keep(_sentencesValue), true);
    if (!_docId) {
        _attachmentsSubscription = container.listen(articleAttachmentsProvider(id), keep(_attachmentsValue), true);
    }
}

void NotesRightPanel::refreshHeader()
{
    const std::array<int, 4> counts { panelCount(_annotationsValue), panelCount(_vocabularyValue),
        panelCount(_sentencesValue), panelCount(_attachmentsValue) };
    for (size_t i = 0; i < _tabButtons.size(); ++i) {
        const PanelTabLook& look = panelTabLooks()[i];
        const bool active = size_t(_activeTab) == i;
        QString text = look.label;
        // Three annotations give the label followed by " 3"; zero leaves the bare label.
        if (counts[i] >= 1) {
            text += QLatin1Char(' ') + QString::number(counts[i]);
        }
        _tabButtons[i]->setText(text);
        _tabButtons[i]->setStyleSheet(QStringLiteral(
            "QPushButton { border: none; border-radius: 6px; padding: 4px 6px; min-width: 0px; font-size: 12px;"
            " font-weight: 500; color: %1; background: %2; }")
                                          .arg(AppColors::css(active ? look.accent : rightpanel::kMutedText),
                                              active ? AppColors::css(look.tint) : QStringLiteral("transparent")));
    }
}

void NotesRightPanel::refresh()
{
    refreshHeader();
    QWidget* active = builtTab(_activeTab);
    if (!active) {
        active = buildTab(_activeTab);
    }
    // Hidden pages are refilled too, so they are current when their tab is chosen again. Tabs not
    // built yet are skipped and get their content when they are built.
    for (const Tab tab : { Tab::Annotation, Tab::Vocabulary, Tab::Sentence, Tab::Attachment }) {
        if (builtTab(tab)) {
            refreshTab(tab);
        }
    }
    _body->setCurrentWidget(active);
}

void NotesRightPanel::refreshTab(Tab tab)
{
    // The second condition matters for attachments: without an article the other three slots are
    // empty anyway. A local learner's document with no article id therefore still shows its
    // attachments, while for a learner who uses the service the page shows the no-data message
    // until an id is found.
    const bool showsContent = _resolvedArticleId.has_value() || (_docId && _local);
    const QString& emptyMessage = panelTabLooks()[size_t(tab)].emptyMessage;
    // Clears the record of the shown list together with the list itself, so that it does not go on
    // describing cards that have been replaced by the message.
    const auto noData = [](NotesPanelListView* view, auto& shown) {
        shown.reset();
        view->showEmpty(kPanelNoData);
    };
    switch (tab) {
    case Tab::Annotation:
        if (showsContent && _annotationsValue) {
            showPanelList(*_annotationList, *_annotationsValue, _shownAnnotations, emptyMessage,
                [](const std::vector<NoteAnnotation>& annotations) {
                    std::vector<QWidget*> cards;
                    for (const NoteAnnotation& annotation : annotations) {
                        cards.push_back(notesAnnotationCard(annotation));
                    }
                    return cards;
                });
        } else {
            noData(_annotationList, _shownAnnotations);
        }
        break;
    case Tab::Vocabulary:
        if (showsContent && _vocabularyValue) {
            showPanelList(*_vocabularyList, *_vocabularyValue, _shownVocabulary, emptyMessage,
                [this](const std::vector<SentenceWordInfo>& words) { return vocabularyCards(words); });
        } else {
            noData(_vocabularyList, _shownVocabulary);
        }
        break;
    case Tab::Sentence:
        // The article is passed on even when there is none, so the tab does not keep the previous
        // one while it shows the message.
        _sentences->setArticle(_resolvedArticleId
                ? std::optional<LearnersOwn<qint64>>(LearnersOwn<qint64> { _learner.key(), *_resolvedArticleId })
                : std::nullopt);
        if (showsContent && _sentencesValue) {
            _sentences->setSentences(*_sentencesValue);
        } else {
            _sentences->showMessage(kPanelNoData);
        }
        break;
    case Tab::Attachment:
        // An article id of 0 stands for no article here. The last argument is true just for a
        // local learner with a document id.
        _attachments->setSource(
            _docId, _resolvedArticleId.value_or(0), _learner.key().guard(), _local && _docId.has_value());
        if (showsContent && _attachmentsValue) {
            _attachments->setAttachments(*_attachmentsValue);
        } else {
            _attachments->showMessage(kPanelNoData);
        }
        break;
    }
}

std::vector<QWidget*> NotesRightPanel::vocabularyCards(const std::vector<SentenceWordInfo>& words)
{
    std::vector<QWidget*> cards;
    for (const SentenceWordInfo& word : words) {
        TappableCard* card = notesVocabularyCard(word);
        // Copied into the connection, because a tap comes long after the reference to the words
        // has gone. A word stored as " apple " is requested as "apple".
        const QString picked = text::trim(word.word);
        connect(card, &TappableCard::tapped, this, [this, picked] { emit locateWordRequested(picked); });
        cards.push_back(card);
    }
    return cards;
}

} // namespace kestrine
