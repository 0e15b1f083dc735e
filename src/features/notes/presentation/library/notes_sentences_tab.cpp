/*
 * Shows an article's sentences and runs the dialogs for adding and deleting them. A click starts a
 * coroutine that copies the article and the container, waits for the dialog, passes the work to
 * NotesSentenceEdits and, on success, invalidates the article's sentence provider. The list is not
 * edited directly; new contents come in through setSentences(). The tab can be destroyed during
 * any wait, so the QPointer has to be tested before its members are used again.
 */
#include "features/notes/presentation/library/notes_sentences_tab.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/widgets/app_card.h"
#include "core/errors/error_text.h"
#include "core/session/account_guard.h"
#include "core/text/text_util.h"
#include "features/auth/auth_providers.h"
#include "features/notes/notes_providers.h"
#include "features/notes/presentation/library/notes_add_sentence_dialog.h"
#include "features/notes/presentation/library/notes_library_dialogs.h"
#include "features/notes/presentation/library/notes_panel_list_view.h"
#include "features/notes/presentation/library/notes_right_panel_cards.h"
#include "features/notes/presentation/library/notes_right_panel_style.h"
#include "features/notes/presentation/library/notes_sentence_edits.h"
#include "shared/widgets/overlay_host.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrine {

namespace {

const QString kSentencesEmpty = QStringLiteral("暂无收藏好句");
const QString kSentencesAdd = QStringLiteral("添加好句");
const QString kPanelAddFailed = QStringLiteral("添加失败: ");
const QString kPanelDeleteFailed = QStringLiteral("删除失败: ");
const QString kPanelDeleteTitle = QStringLiteral("确认删除");
const QString kPanelDeleteMessage = QStringLiteral("确定要删除这条好句吗？此操作无法撤销。");
const QString kPanelDeleteConfirm = QStringLiteral("删除");

// Turns blank input into no value, so a field holding just spaces is passed on as absent and not
// as an empty text.
std::optional<QString> panelOptionalText(const QString& text)
{
    const QString trimmed = text::trim(text);
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

} // namespace

NotesSentencesTab::NotesSentencesTab(PageContext context, QWidget* parent)
    : QWidget(parent)
    , _context(context)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _add = new QPushButton(kSentencesAdd, this);
    _add->setObjectName(QStringLiteral("addSentence"));
    _add->setCursor(Qt::PointingHandCursor);
    _add->setIcon(MaterialIcons::icon({ icons::kAdd }, AppColors::color(rightpanel::kSentenceAccent)));
    _add->setMinimumHeight(36);
    _add->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %1; border-radius: 8px; }")
            .arg(AppColors::css(rightpanel::kSentenceAccent), AppColors::css(rightpanel::kSentenceTint)));
    // The returned task is dropped on purpose: a QCoro coroutine starts at once and runs on
    // without anyone holding its task.
    connect(_add, &QPushButton::clicked, this, [this] { addSentence(); });
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(12, 10, 12, 2);
    buttonRow->addWidget(_add);
    column->addLayout(buttonRow);
    _list = new NotesPanelListView(icons::kFormatQuote, AppColors::color(rightpanel::kSentenceAccent), this);
    column->addWidget(_list, 1);
}

void NotesSentencesTab::showMessage(const QString& message)
{
    // Forgets the sentences shown so far, so the next setSentences() does not take them for what
    // the list still displays.
    _shown.reset();
    _add->setVisible(false);
    _list->showEmpty(message);
}

void NotesSentencesTab::setSentences(const AsyncValue<std::vector<SentenceItem>>& sentences)
{
    // Undoes the hiding done by showMessage().
    _add->setVisible(true);
    showPanelList(*_list, sentences, _shown, kSentencesEmpty, [this](const std::vector<SentenceItem>& items) {
        std::vector<QWidget*> cards;
        for (const SentenceItem& sentence : items) {
            QToolButton* remove = nullptr;
            // The card hands out its delete button through `remove`, which is needed for the
            // connection below.
            cards.push_back(notesSentenceCard(sentence, &remove));
            // The handler keeps its own copy of the sentence, because `items` is only borrowed
            // while the cards are built.
            connect(remove, &QToolButton::clicked, this, [this, sentence] { deleteSentence(sentence); });
        }
        return cards;
    });
}

// Prefers the page's own host and otherwise looks one up from this widget. The result can be null,
// so each user checks it.
OverlayHost* NotesSentencesTab::overlays() const
{
    return _context.overlays ? _context.overlays : OverlayHost::of(this);
}

NotesSentenceEdits NotesSentencesTab::sentenceEdits(const LearnersOwn<qint64>& article) const
{
    // For the account of the panel's learner, which the edit keeps to its end (none: the local
    // learner).
    ProviderContainer* container = _context.container;
    return NotesSentenceEdits(container->read(articleSideDataStoreProvider), article.learner.guard().forService());
}

void NotesSentencesTab::showFailure(const QString& prefix, std::exception_ptr error)
{
    if (OverlayHost* host = overlays()) {
        host->showSnackBar(prefix + errorText(error));
    }
}

QCoro::Task<> NotesSentencesTab::addSentence()
{
    QPointer<NotesSentencesTab> self = this;
    OverlayHost* host = overlays();
    if (!host || !_article) {
        co_return;
    }
    // Copied before the dialog opens: setArticle() may move the panel to another article
    // meanwhile, and the sentence belongs to the one it was asked for.
    const LearnersOwn<qint64> article = *_article;
    const qint64 articleId = article.item;
    // Kept as a local so that the invalidation after the edit works even if the tab is gone by
    // then.
    ProviderContainer* container = _context.container;
    auto asking = host->showDialogFor<NotesSentenceDraft>(
        new NotesAddSentenceDialog(notesDialogWidth(*host, NotesAddSentenceDialog::kWidth)));
    const std::optional<NotesSentenceDraft> draft = co_await std::move(asking);
    if (!self || !draft) {
        co_return;
    }
    // A blank sentence ends here without a message; otherwise the trimmed text is what gets saved.
    const QString sentence = text::trim(draft->sentence);
    if (sentence.isEmpty()) {
        co_return;
    }
    // Built only after the check of `self`, since sentenceEdits() reads members. The object then
    // lives in the coroutine until the edit has ended.
    NotesSentenceEdits edits = sentenceEdits(article);
    try {
        auto adding = edits.add(articleId, sentence, panelOptionalText(draft->remark), panelOptionalText(draft->tags));
        co_await std::move(adding);
        container->invalidate(articleSentencesProvider(article));
    } catch (...) {
        // The edit may fail after the tab was closed; the error is then dropped, as there is no
        // panel left to report it.
        if (self) {
            showFailure(kPanelAddFailed, std::current_exception());
        }
    }
}

// The sentence is taken by value: the card whose handler passed it can be rebuilt or deleted while
// the question is open.
QCoro::Task<> NotesSentencesTab::deleteSentence(SentenceItem sentence)
{
    QPointer<NotesSentencesTab> self = this;
    OverlayHost* host = overlays();
    if (!host || !_article) {
        co_return;
    }
    // The article is fixed before asking, as in addSentence(), so a change of article while the
    // question is open does not redirect the deletion.
    const LearnersOwn<qint64> article = *_article;
    const qint64 articleId = article.item;
    ProviderContainer* container = _context.container;
    auto asking = askNotesConfirm(*host, kPanelDeleteTitle, kPanelDeleteMessage, kPanelDeleteConfirm);
    const bool confirmed = co_await std::move(asking);
    if (!self || !confirmed) {
        co_return;
    }
    NotesSentenceEdits edits = sentenceEdits(article);
    try {
        auto removing = edits.remove(articleId, std::move(sentence));
        co_await std::move(removing);
        // Reached only when remove() did not throw; after a failure the list keeps what it shows.
        container->invalidate(articleSentencesProvider(article));
    } catch (...) {
        if (self) {
            showFailure(kPanelDeleteFailed, std::current_exception());
        }
    }
}

} // namespace kestrine
