/*
 * Turns a note's markdown into speakable text and runs the button that starts or stops the shared
 * speech. A change in the speech provider leads to refresh(), which sets the flag that decides
 * what the next tap does. Starting goes in stages: the press captures the preview selection, the
 * tap freezes the selection, and after that wait the text is cut, cleaned and given to the speech
 * controller.
 */
#include "features/notes/presentation/column/notes_read_aloud.h"

#include "core/design_system/tokens/app_colors.h"
#include "core/text/text_util.h"
#include "features/notes/presentation/column/notes_column_style.h"
#include "features/notes/presentation/column/notes_column_widgets.h"
#include "features/notes/presentation/library/notes_library_page_state.h"
#include "features/notes/presentation/notes_editor_view.h"
#include "features/reader/reader_providers.h"

#include <QHBoxLayout>
#include <QRegularExpression>
#include <QToolButton>

namespace kestrine {

namespace {

const QString kReadAloud = QStringLiteral("朗读");
const QString kReadStop = QStringLiteral("停止朗读");

// "^" of a multi-line ECMAScript pattern: the text's start or after one of the four line ends.
const QString kReadLineStart = QStringLiteral("(?<![^\\n\\r\\x{2028}\\x{2029}])");

const QRegularExpression& readPattern(int index)
{
    const QString any = QString::fromLatin1(text::kNotLineTerminatorClass);
    const QString space = QString::fromLatin1(text::kWhitespaceClass);
    // Built once, on the first call, and picked by position, so the order here must match the
    // indexes used in notesPlainText.
    static const QRegularExpression patterns[] = {
        QRegularExpression(QStringLiteral("!\\[%1*?\\]\\(%1*?\\)").arg(any)),
        QRegularExpression(QStringLiteral("\\[%1*?\\]\\(%1*?\\)").arg(any)),
        QRegularExpression(QStringLiteral("`[^`]*`")),
        QRegularExpression(kReadLineStart + QStringLiteral("#{1,6}%1+").arg(space)),
        QRegularExpression(kReadLineStart + QStringLiteral(">%1+").arg(space)),
        QRegularExpression(QStringLiteral("[*_~]")),
        QRegularExpression(space + QStringLiteral("+")),
    };
    return patterns[index];
}

} // namespace

QString notesPlainText(const QString& markdown)
{
    QString text = markdown;
    const QString blank = QStringLiteral(" ");
    // Images go before links: the link pattern also matches the tail of "![a](b)" and would leave
    // the "!" behind. White space is collapsed last because the heading and quote patterns need
    // the line breaks. "# Hi *you*" followed by a line "see [x](y)" ends as "Hi you see".
    text.replace(readPattern(0), blank);
    text.replace(readPattern(1), blank);
    text.replace(readPattern(2), blank);
    text.replace(readPattern(3), QString());
    text.replace(readPattern(4), QString());
    text.replace(readPattern(5), QString());
    text.replace(readPattern(6), blank);
    return text::trim(text);
}

NotesReadButton::NotesReadButton(NotesLibraryPageState* state, QWidget* parent)
    : QWidget(parent)
    , _state(state)
    , _button(notesToolbarButton(notes_column_style::glyph::kSpeaker, kReadAloud, this))
{
    _button->setObjectName(QStringLiteral("notesReadButton"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_button);
    // Qt emits pressed before clicked, so the preview selection is captured before onTapped() asks
    // for it.
    connect(_button, &QToolButton::pressed, this, &NotesReadButton::onPressed);
    connect(_button, &QToolButton::clicked, this, [this] { onTapped(); });
    if (ProviderContainer* container = state->context().container) {
        _speech = container->listen(readerTtsProvider, [this](const auto&, const auto&) { refresh(); });
    }
    refresh();
}

NotesReadButton::~NotesReadButton() = default;

void NotesReadButton::refresh()
{
    // A page or container that is gone counts as silence, which leaves the button in its speaker
    // state.
    ProviderContainer* container = _state ? _state->context().container : nullptr;
    _speaking = container && container->read(readerTtsProvider).speaking;
    setNotesToolbarIcon(_button, _speaking ? notes_column_style::glyph::kStop : notes_column_style::glyph::kSpeaker,
        _speaking ? ColorScheme::light().primary : notes_column_style::kToolbarIcon);
    _button->setToolTip(_speaking ? kReadStop : kReadAloud);
}

void NotesReadButton::onPressed()
{
    if (NotesEditorView* editor = _state ? _state->editor() : nullptr) {
        editor->capturePreviewSelection();
    }
}

QCoro::Task<> NotesReadButton::onTapped()
{
    const QPointer<NotesReadButton> self = this;
    const QPointer<NotesEditorView> editor = _state ? _state->editor() : nullptr;
    ProviderContainer* container = _state ? _state->context().container : nullptr;
    if (!editor || !container) {
        co_return;
    }
    ReaderTtsController& tts = container->notifier(readerTtsProvider);
    // The flag mirrors the shared speech, so this also stops speech that another view began.
    if (_speaking) {
        auto stopping = tts.stop();
        co_await std::move(stopping);
        co_return;
    }
    const LearnerKey learner = _state->learner();
    auto freezing = editor->freezeSelection();
    co_await std::move(freezing);
    // The note is the learner's who pressed: once another uses the application it is not read.
    if (!self || !editor || !_state || _state->learner() != learner) {
        co_return;
    }
    QString text = editor->currentContent();
    // A start outside the text is ignored and the whole note is read: with 10 characters, start 4
    // reads from the fifth one, while start 10 reads everything.
    if (const std::optional<NoteCursor> selection = editor->contentSelection()) {
        if (selection->start() >= 0 && selection->start() < text.size()) {
            text = text.mid(selection->start());
        }
    }
    // A note holding just an image is reduced to one blank, trimmed to nothing, and starts no
    // speech.
    const QString plain = notesPlainText(text);
    if (!plain.isEmpty()) {
        auto speaking = tts.speak(plain);
        co_await std::move(speaking);
    }
}

} // namespace kestrine
