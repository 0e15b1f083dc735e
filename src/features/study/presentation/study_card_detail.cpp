/*
 * Shows one study card in an edit dialog, where its answer can be changed, its source opened or
 * the card deleted. openStudyCardDetail() gives the dialog two callbacks, one building the body
 * and one saving, which share a pointer to the answer field. Deleting runs as a separate coroutine
 * beside the open dialog and closes it only after the repository call has succeeded. Host,
 * navigator and dialog are held through guarded pointers there, since they can go while something
 * is awaited.
 */
#include "features/study/presentation/study_card_detail.h"

#include "core/design_system/tokens/app_typography.h"
#include "core/design_system/widgets/button_variant.h"
#include "core/design_system/widgets/text_label.h"
#include "core/navigation/locations.h"
#include "core/navigation/navigator.h"
#include "features/study/data/study_repository.h"
#include "features/study/domain/study_screen_rules.h"
#include "features/study/presentation/study_style.h"
#include "features/study/presentation/study_widget_helpers.h"
#include "shared/widgets/confirm_delete.h"
#include "shared/widgets/edit_dialog.h"
#include "shared/widgets/editor_text.h"
#include "shared/widgets/long_run_wrap.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrine {

namespace {

const QString kDetailWordTitle = QStringLiteral("生词卡");
const QString kDetailSentenceTitle = QStringLiteral("难句卡");
const QString kDetailAnswerLabel = QStringLiteral("个人释义/翻译");
const QString kDetailBack = QStringLiteral("回到原文");
const QString kDetailDelete = QStringLiteral("删除卡片");
const QString kDetailDeleteQuestion = QStringLiteral("删除这张卡片？");
const QString kDetailDeleteFailed = QStringLiteral("删除失败，请重试");

// The answer field's height stays between these two line counts.
constexpr int kDetailAnswerMinLines = 3;
constexpr int kDetailAnswerLines = 5;

// Asks first, then deletes. All parameters are taken by value, because the button's handler
// returns at the first wait while this goes on. Refusing the question leaves the card and its
// dialog as they were.
QCoro::Task<> studyDetailDelete(QPointer<EditDialog> dialog, QPointer<OverlayHost> host,
    std::shared_ptr<StudyRepository> repository, QString cardId)
{
    if (!host) {
        co_return;
    }
    QCoro::Task<bool> asking = confirmDelete(*host, kDetailDeleteQuestion);
    const bool confirmed = co_await std::move(asking);
    if (!confirmed) {
        co_return;
    }
    bool failed = false;
    try {
        // Deleting is a change of status through the same call that sets other statuses. The
        // string is a local of the coroutine and so outlives the awaited call.
        const QString deleted = QString::fromLatin1(card_value::deleted);
        QCoro::Task<> deleting = repository->setCardStatus(cardId, deleted);
        co_await std::move(deleting);
    } catch (...) {
        failed = true;
    }
    if (failed) {
        // On failure the dialog stays open, so the learner can try again; host and dialog are
        // checked afresh because both may have gone during the wait.
        if (host) {
            host->showSnackBar(kDetailDeleteFailed);
        }
    } else if (dialog) {
        OverlayHost::close(dialog);
    }
}

// Builds the content under the dialog and hands the answer field back through the last parameter,
// as the save callback needs it later. The handlers copy what they need from the card and keep no
// reference to it.
QWidget* studyDetailBody(EditDialog& owner, const CardInfo& card, QPointer<OverlayHost> host,
    QPointer<Navigator> navigator, std::shared_ptr<StudyRepository> repository, QPlainTextEdit*& answerField)
{
    auto* body = new QWidget(&owner);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    QLabel* quote = textLabel(card.quote, AppTypography::Role::HeadlineSmall, StudyStyle::bodyText(), body);
    quote->setObjectName(QStringLiteral("detailQuote"));
    quote->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    column->addWidget(quote);
    QLabel* context = textLabel(card.contextText, AppTypography::Role::BodyMedium, StudyStyle::bodyText(), body);
    context->setObjectName(QStringLiteral("detailContext"));
    column->addWidget(context);
    QLabel* origin = textLabel(cardOriginLine(card), AppTypography::Role::BodySmall, StudyStyle::secondaryText(), body);
    origin->setObjectName(QStringLiteral("detailOrigin"));
    column->addWidget(origin);

    column->addWidget(textLabel(kDetailAnswerLabel, AppTypography::Role::BodySmall, StudyStyle::secondaryText(), body));
    answerField = new QPlainTextEdit(body);
    breakLongRunsAnywhere(answerField);
    answerField->setObjectName(QStringLiteral("detailAnswer"));
    answerField->setPlainText(card.answer);
    study_widgets::setFieldLines(answerField, kDetailAnswerMinLines, kDetailAnswerLines);
    column->addWidget(answerField);

    auto* row = new QHBoxLayout();
    auto* back = new QPushButton(kDetailBack, body);
    back->setObjectName(QStringLiteral("detailBack"));
    setButtonVariant(back, ButtonVariant::Text);
    QPointer<EditDialog> dialog = &owner;
    // Worked out now, while the card is at hand. It carries the quote as well as the start offset
    // of the passage.
    const QString readLocation = locations::document(card.documentId).read(card.startOffset, card.quote);
    // The dialog is closed before the reading page is pushed, so it doesn't remain above it.
    // Without a navigator the button only closes the dialog.
    QObject::connect(back, &QPushButton::clicked, body, [dialog, navigator, readLocation] {
        if (dialog) {
            OverlayHost::close(dialog);
        }
        if (navigator) {
            navigator->push(readLocation);
        }
    });
    row->addWidget(back);
    auto* remove = new QPushButton(kDetailDelete, body);
    remove->setObjectName(QStringLiteral("detailDelete"));
    setButtonVariant(remove, ButtonVariant::Text);
    QObject::connect(remove, &QPushButton::clicked, body,
        [dialog, host, repository, id = card.id] { studyDetailDelete(dialog, host, repository, id); });
    row->addWidget(remove);
    row->addStretch(1);
    column->addLayout(row);
    return body;
}

} // namespace

// Waits until the dialog is over and tells whether it ended with a save. The card is taken by
// value, because the callbacks outlast the caller's statement.
QCoro::Task<bool> openStudyCardDetail(
    OverlayHost& host, Navigator* navigator, std::shared_ptr<StudyRepository> repository, CardInfo card)
{
    // A shared cell between the two callbacks: the field doesn't exist yet when they are created,
    // so the body callback stores it here and the save callback reads it. The inner guarded
    // pointer turns null if the field is destroyed.
    auto answer = std::make_shared<QPointer<QPlainTextEdit>>();
    QPointer<OverlayHost> hostPointer = &host;
    QPointer<Navigator> navigatorPointer = navigator;
    // Any kind other than a word gets the sentence title.
    const QString title = card.kind == QLatin1String(card_value::word) ? kDetailWordTitle : kDetailSentenceTitle;
    auto* dialog = new EditDialog(
        title,
        [card, hostPointer, navigatorPointer, repository, answer](EditDialog& owner) {
            QPlainTextEdit* field = nullptr;
            QWidget* body = studyDetailBody(owner, card, hostPointer, navigatorPointer, repository, field);
            *answer = field;
            return body;
        },
        [repository, id = card.id, answer]() {
            const QString text = *answer ? editorText(**answer) : QString();
            return repository->editCard(id, text);
        });
    QCoro::Task<std::optional<bool>> showing = EditDialog::open(host, dialog);
    const std::optional<bool> saved = co_await std::move(showing);
    // A dialog that ends without a result counts as not saved.
    co_return saved.value_or(false);
}

} // namespace kestrine
