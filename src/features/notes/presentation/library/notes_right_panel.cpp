#include "features/notes/presentation/library/notes_right_panel.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/widgets/button_variant.h"
#include "core/design_system/widgets/tappable_card.h"
#include "core/errors/error_text.h"
#include "features/auth/auth_providers.h"
#include "features/notes/notes_providers.h"
#include "features/notes/presentation/library/notes_add_sentence_dialog.h"
#include "features/notes/presentation/library/notes_attachments_tab.h"
#include "features/notes/presentation/library/notes_panel_list_view.h"
#include "features/notes/presentation/library/notes_right_panel_cards.h"
#include "features/notes/presentation/library/notes_right_panel_style.h"
#include "features/notes/presentation/library/notes_sentence_edits.h"
#include "shared/widgets/alert_dialog.h"
#include "shared/widgets/overlay_host.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrine {

namespace {

const QString kPanelNoData = QStringLiteral("暂无数据");
const QString kPanelAddSentence = QStringLiteral("添加好句");
const QString kPanelAddFailed = QStringLiteral("添加失败: ");
const QString kPanelDeleteFailed = QStringLiteral("删除失败: ");
const QString kPanelDeleteTitle = QStringLiteral("确认删除");
const QString kPanelDeleteMessage = QStringLiteral("确定要删除这条好句吗？此操作无法撤销。");
const QString kPanelDeleteCancel = QStringLiteral("取消");
const QString kPanelDeleteConfirm = QStringLiteral("删除");
const QString kPanelClose = QStringLiteral("关闭");

struct PanelTabLook {
    QString label;
    QRgb accent;
    QRgb tint;
    QString emptyMessage;
    char16_t glyph;
};

const std::array<PanelTabLook, 4>& panelTabLooks()
{
    static const std::array<PanelTabLook, 4> looks { {
        { QStringLiteral("批注"), rightpanel::kAnnotationAccent, rightpanel::kAnnotationTint,
            QStringLiteral("选中文本后点击「添加批注」"), rightpanel::kIconNote },
        { QStringLiteral("生词"), rightpanel::kVocabularyAccent, rightpanel::kVocabularyTint,
            QStringLiteral("使用「切句与词库识别」或「AI翻译」\n自动生成生词"), icons::kSpellcheck },
        { QStringLiteral("好句"), rightpanel::kSentenceAccent, rightpanel::kSentenceTint,
            QStringLiteral("暂无收藏好句"), rightpanel::kIconFormatQuote },
        { QStringLiteral("附件"), rightpanel::kAttachmentAccent, rightpanel::kAttachmentTint,
            QStringLiteral("暂无附件"), rightpanel::kIconAttachFile },
    } };
    return looks;
}

template <class T> int panelCount(const std::optional<AsyncValue<std::vector<T>>>& value)
{
    return value && value->hasValue() ? int(value->value().size()) : 0;
}

std::optional<QString> panelOptionalText(const QString& text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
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
    setAutoFillBackground(true);
    QPalette ground = palette();
    ground.setColor(QPalette::Window, AppColors::color(rightpanel::kPanelGround));
    setPalette(ground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setupHeader();
    setupBody();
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
    const auto& looks = panelTabLooks();
    const auto listFor = [&looks, body](Tab tab) {
        const PanelTabLook& look = looks[size_t(tab)];
        return new NotesPanelListView(look.glyph, AppColors::color(look.accent), body);
    };
    _annotationList = listFor(Tab::Annotation);
    _vocabularyList = listFor(Tab::Vocabulary);

    auto* sentences = new QWidget(body);
    auto* column = new QVBoxLayout(sentences);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _addSentence = new QPushButton(kPanelAddSentence, sentences);
    _addSentence->setObjectName(QStringLiteral("addSentence"));
    _addSentence->setCursor(Qt::PointingHandCursor);
    _addSentence->setIcon(MaterialIcons::icon({ icons::kAdd }, AppColors::color(rightpanel::kSentenceAccent)));
    _addSentence->setMinimumHeight(36);
    _addSentence->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %1; border-radius: 8px; }")
            .arg(AppColors::css(rightpanel::kSentenceAccent), AppColors::css(rightpanel::kSentenceTint)));
    connect(_addSentence, &QPushButton::clicked, this, [this] { addSentence(); });
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(12, 10, 12, 2);
    buttonRow->addWidget(_addSentence);
    column->addLayout(buttonRow);
    _sentenceList = listFor(Tab::Sentence);
    column->addWidget(_sentenceList, 1);

    _attachments = new NotesAttachmentsTab(_context, body);
    _body->addWidget(_annotationList);
    _body->addWidget(_vocabularyList);
    _body->addWidget(sentences);
    _body->addWidget(_attachments);
    layout()->addWidget(body);
    static_cast<QVBoxLayout*>(layout())->setStretchFactor(body, 1);
}

NotesPanelListView* NotesRightPanel::listView(Tab tab) const
{
    switch (tab) {
    case Tab::Annotation:
        return _annotationList;
    case Tab::Vocabulary:
        return _vocabularyList;
    case Tab::Sentence:
        return _sentenceList;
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

bool NotesRightPanel::isLocalLearner() const
{
    return _local;
}

OverlayHost* NotesRightPanel::overlays() const
{
    return _context.overlays ? _context.overlays : OverlayHost::of(this);
}

void NotesRightPanel::watchSession()
{
    ProviderContainer& container = *_context.container;
    _local = !isNotesSignedIn(container.read(sessionControllerProvider));
    _sessionSubscription = container.listen(sessionControllerProvider, [this](const auto&, const auto& next) {
        _local = !isNotesSignedIn(next);
        refresh();
    });
}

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
        if (found == _resolvedArticleId) {
            return;
        }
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

void NotesRightPanel::watchArticleLists()
{
    _annotationsSubscription.close();
    _vocabularySubscription.close();
    _sentencesSubscription.close();
    _annotationsValue.reset();
    _vocabularyValue.reset();
    _sentencesValue.reset();
    if (!_docId) {
        _attachmentsSubscription.close();
        _attachmentsValue.reset();
    }
    if (!_resolvedArticleId) {
        return;
    }
    ProviderContainer& container = *_context.container;
    const qint64 id = *_resolvedArticleId;
    const auto keep = [this](auto& slot) {
        return [this, &slot](const auto&, const auto& next) {
            slot = next;
            refresh();
        };
    };
    _annotationsSubscription = container.listen(articleAnnotationsProvider(id), keep(_annotationsValue), true);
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
    const auto& looks = panelTabLooks();
    const bool showsContent = _resolvedArticleId.has_value() || (_docId && _local);
    const auto noData = [](NotesPanelListView* view, auto& shown) {
        shown.reset();
        view->showEmpty(kPanelNoData);
    };
    if (showsContent && _annotationsValue) {
        showPanelList(*_annotationList, *_annotationsValue, _shownAnnotations, looks[0].emptyMessage,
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
    if (showsContent && _vocabularyValue) {
        showPanelList(*_vocabularyList, *_vocabularyValue, _shownVocabulary, looks[1].emptyMessage,
            [this](const std::vector<SentenceWordInfo>& words) { return vocabularyCards(words); });
    } else {
        noData(_vocabularyList, _shownVocabulary);
    }
    if (showsContent && _sentencesValue) {
        showPanelList(*_sentenceList, *_sentencesValue, _shownSentences, looks[2].emptyMessage,
            [this](const std::vector<SentenceItem>& sentences) { return sentenceCards(sentences); });
    } else {
        noData(_sentenceList, _shownSentences);
    }
    _addSentence->setVisible(showsContent && _sentencesValue.has_value());
    _attachments->setSource(_docId, _resolvedArticleId.value_or(0), _local && _docId.has_value());
    if (showsContent && _attachmentsValue) {
        _attachments->setAttachments(*_attachmentsValue);
    } else {
        _attachments->showMessage(kPanelNoData);
    }
    _body->setCurrentIndex(int(_activeTab));
}

std::vector<QWidget*> NotesRightPanel::vocabularyCards(const std::vector<SentenceWordInfo>& words)
{
    std::vector<QWidget*> cards;
    for (const SentenceWordInfo& word : words) {
        TappableCard* card = notesVocabularyCard(word);
        const QString picked = word.word.trimmed();
        connect(card, &TappableCard::tapped, this, [this, picked] { emit locateWordRequested(picked); });
        cards.push_back(card);
    }
    return cards;
}

std::vector<QWidget*> NotesRightPanel::sentenceCards(const std::vector<SentenceItem>& sentences)
{
    std::vector<QWidget*> cards;
    for (const SentenceItem& sentence : sentences) {
        QToolButton* remove = nullptr;
        cards.push_back(notesSentenceCard(sentence, &remove));
        connect(remove, &QToolButton::clicked, this, [this, sentence] { deleteSentence(sentence); });
    }
    return cards;
}

NotesSentenceEdits NotesRightPanel::sentenceEdits() const
{
    ProviderContainer* container = _context.container;
    const bool signedIn = isNotesSignedIn(container->read(sessionControllerProvider));
    return NotesSentenceEdits(container->read(articleSideDataStoreProvider),
        signedIn ? container->read(libraryRemoteServiceProvider) : nullptr);
}

void NotesRightPanel::showFailure(const QString& prefix, std::exception_ptr error)
{
    if (OverlayHost* host = overlays()) {
        host->showSnackBar(prefix + errorText(error));
    }
}

QCoro::Task<> NotesRightPanel::addSentence()
{
    QPointer<NotesRightPanel> self = this;
    OverlayHost* host = overlays();
    if (!host || !_resolvedArticleId) {
        co_return;
    }
    const qint64 articleId = *_resolvedArticleId;
    ProviderContainer* container = _context.container;
    auto asking = host->showDialogFor<NotesSentenceDraft>(
        new NotesAddSentenceDialog(notesDialogWidth(*host, NotesAddSentenceDialog::kWidth)));
    const std::optional<NotesSentenceDraft> draft = co_await std::move(asking);
    if (!self || !draft) {
        co_return;
    }
    const QString sentence = draft->sentence.trimmed();
    if (sentence.isEmpty()) {
        co_return;
    }
    NotesSentenceEdits edits = sentenceEdits();
    try {
        auto adding = edits.add(articleId, sentence, panelOptionalText(draft->remark), panelOptionalText(draft->tags));
        co_await std::move(adding);
        container->invalidate(articleSentencesProvider(articleId));
    } catch (...) {
        if (self) {
            showFailure(kPanelAddFailed, std::current_exception());
        }
    }
}

QCoro::Task<> NotesRightPanel::deleteSentence(SentenceItem sentence)
{
    QPointer<NotesRightPanel> self = this;
    OverlayHost* host = overlays();
    if (!host || !_resolvedArticleId) {
        co_return;
    }
    const qint64 articleId = *_resolvedArticleId;
    ProviderContainer* container = _context.container;
    auto* dialog = new AlertDialog(kPanelDeleteTitle, kPanelDeleteMessage,
        { AlertAction { kPanelDeleteCancel, ButtonVariant::Text, false },
            AlertAction { kPanelDeleteConfirm, ButtonVariant::Filled, true } });
    const ColorScheme& scheme = ColorScheme::light();
    dialog->button(1)->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; }")
                                         .arg(AppColors::css(scheme.error), AppColors::css(scheme.onError)));
    auto asking = host->showDialogFor<bool>(dialog);
    const std::optional<bool> confirmed = co_await std::move(asking);
    if (!self || !confirmed.value_or(false)) {
        co_return;
    }
    NotesSentenceEdits edits = sentenceEdits();
    try {
        auto removing = edits.remove(articleId, std::move(sentence));
        co_await std::move(removing);
        container->invalidate(articleSentencesProvider(articleId));
    } catch (...) {
        if (self) {
            showFailure(kPanelDeleteFailed, std::current_exception());
        }
    }
}

} // namespace kestrine
