#include "shared/markdown/markdown_sliced_render.h"

#include "shared/markdown/code/code_highlighter.h"
#include "shared/markdown/code/code_languages.h"
#include "shared/markdown/markdown_builder.h"
#include "shared/markdown/markdown_long_text.h"
#include "shared/markdown/markdown_renderer.h"

#include <md4c.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace kestrine {

// An attribute of md4c's detail structures, copied: md4c may build it in a buffer of its own that
// lives only for the callback.
struct MarkdownHeldAttribute {
    QByteArray text;
    std::vector<MD_TEXTTYPE> types;
    std::vector<MD_OFFSET> offsets;

    MarkdownHeldAttribute() = default;
    explicit MarkdownHeldAttribute(const MD_ATTRIBUTE& attribute)
        : text(attribute.text, qsizetype(attribute.size))
    {
        // md4c leaves an attribute without offsets where there is none (an indented code block's
        // language); the last offset is the size.
        if (!attribute.substr_offsets) {
            return;
        }
        for (unsigned i = 0;; ++i) {
            offsets.push_back(attribute.substr_offsets[i]);
            if (attribute.substr_offsets[i] >= attribute.size) {
                break;
            }
            types.push_back(attribute.substr_types[i]);
        }
    }

    MD_ATTRIBUTE attribute() const
    {
        return { text.constData(), MD_SIZE(text.size()), types.empty() ? nullptr : types.data(),
            offsets.empty() ? nullptr : offsets.data() };
    }
};

// md4c's details of blocks and spans, one of them as md4c gave it.
union MarkdownRawDetail {
    MD_BLOCK_UL_DETAIL ul;
    MD_BLOCK_OL_DETAIL ol;
    MD_BLOCK_LI_DETAIL li;
    MD_BLOCK_H_DETAIL h;
    MD_BLOCK_CODE_DETAIL code;
    MD_BLOCK_TABLE_DETAIL table;
    MD_BLOCK_TD_DETAIL td;
    MD_SPAN_A_DETAIL a;
    MD_SPAN_IMG_DETAIL img;
};

// A detail of a block or span, copied with its attributes.
struct MarkdownHeldDetail {
    MarkdownRawDetail raw {};
    // A code block's info and language, a link's address and title, a picture's source and title.
    MarkdownHeldAttribute first;
    MarkdownHeldAttribute second;
    // A code block's colours (in its batch), when its language has them.
    int codeRuns = -1;
};

struct MarkdownEvent {
    enum class Kind : quint8 { EnterBlock, LeaveBlock, EnterSpan, LeaveSpan, Text };
    Kind kind = Kind::Text;
    int type = 0;
    // The event's detail in its batch (-1: none); for text that is not a piece of the input (md4c's
    // own line breaks and the like), its copy in the batch.
    int held = -1;
    MD_SIZE size = 0;
    // Text: where it stands in the input.
    qsizetype offset = 0;
};

// Events in the order md4c gave them, with what they hold.
struct MarkdownEventBatch {
    std::vector<MarkdownEvent> events;
    std::vector<MarkdownHeldDetail> details;
    std::vector<QByteArray> texts;
    std::vector<QList<CodeRun>> codeRuns;
};

// The reading of one text, shared by the thread that reads it and the slices that play it.
struct MarkdownSliceReading {
    QString markdown;
    // What md4c reads, made by the thread before it hands over its first batch.
    QByteArray utf8;
    unsigned flags = 0;
    bool highlightCode = false;
    std::atomic<bool> cancelled = false;
    std::mutex mutex;
    std::condition_variable arrived;
    // The slices took a batch, or the reading is no longer wanted.
    std::condition_variable taken;
    std::deque<MarkdownEventBatch> ready;
    bool finished = false;
};

namespace {

// The first batch is small, so the first slice waits little; later ones grow to this many events.
constexpr size_t kMarkdownFirstBatchEvents = 128;
constexpr size_t kMarkdownBatchEvents = 8192;

// How many batches md4c reads ahead of the slices: what it read for the slices to come (each link's
// address and title, each piece of text) is held until they play it, so a chapter held all of it
// (a paragraph of links 27 MB at 1 MB, where its document took 3). It waits for the slices then.
constexpr size_t kMarkdownBatchesAhead = 2;

// The runs as insertCodeText takes them from a block's whole text: in order, each past the last and
// within the text.
QList<CodeRun> orderedCodeRuns(const QList<CodeRun>& runs, qsizetype size)
{
    QList<CodeRun> ordered;
    int position = 0;
    for (const CodeRun& run : runs) {
        if (run.start >= position && run.start + run.length <= size) {
            ordered.append(run);
            position = run.start + run.length;
        }
    }
    return ordered;
}

class MarkdownEventRecorder final {
public:
    explicit MarkdownEventRecorder(MarkdownSliceReading& reading)
        : _reading(reading)
    {
    }

    int enterBlock(MD_BLOCKTYPE type, const void* detail)
    {
        const int held = hold(MarkdownEvent::Kind::EnterBlock, type, detail);
        if (type == MD_BLOCK_CODE && _reading.highlightCode && held >= 0) {
            // A language the highlighter knows: the block's text is gathered and coloured here, and
            // the block handed over whole with its colours.
            _codeLanguage = markdownCodeLanguage(detail);
            _codeHeld = findCodeLanguage(_codeLanguage) ? held : -1;
            _code.clear();
        }
        return add(MarkdownEvent::Kind::EnterBlock, type, held);
    }

    int leaveBlock(MD_BLOCKTYPE type)
    {
        if (type == MD_BLOCK_CODE && _codeHeld >= 0) {
            if (_code.endsWith(QLatin1Char('\n'))) {
                _code.chop(1);
            }
            _batch.details[size_t(_codeHeld)].codeRuns = int(_batch.codeRuns.size());
            _batch.codeRuns.push_back(orderedCodeRuns(highlightCode(_code, _codeLanguage), _code.size()));
            _codeHeld = -1;
            _code.clear();
        }
        return add(MarkdownEvent::Kind::LeaveBlock, type, -1);
    }

    int enterSpan(MD_SPANTYPE type, const void* detail)
    {
        return add(MarkdownEvent::Kind::EnterSpan, type, hold(MarkdownEvent::Kind::EnterSpan, type, detail));
    }

    int leaveSpan(MD_SPANTYPE type) { return add(MarkdownEvent::Kind::LeaveSpan, type, -1); }

    int text(MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size)
    {
        MarkdownEvent event { .kind = MarkdownEvent::Kind::Text, .type = type, .size = size };
        const char* begin = _reading.utf8.constData();
        if (text >= begin && text + size <= begin + _reading.utf8.size()) {
            event.offset = text - begin;
        } else {
            event.held = int(_batch.texts.size());
            _batch.texts.emplace_back(text, qsizetype(size));
        }
        if (_codeHeld >= 0) {
            _code += markdownCodeText(type, QString::fromUtf8(text, qsizetype(size)));
        }
        _batch.events.push_back(event);
        return published();
    }

    void finish()
    {
        {
            const std::lock_guard lock(_reading.mutex);
            if (!_batch.events.empty()) {
                _reading.ready.push_back(std::move(_batch));
            }
            _reading.finished = true;
        }
        _reading.arrived.notify_all();
    }

private:
    int hold(MarkdownEvent::Kind kind, int type, const void* detail)
    {
        if (!detail) {
            return -1;
        }
        MarkdownHeldDetail held;
        // md4c's detail structs are its public, plain C types: a typed copy of the one it passed.
        const auto copy
            = [detail](auto& field) { field = *static_cast<const std::remove_cvref_t<decltype(field)>*>(detail); };
        if (kind == MarkdownEvent::Kind::EnterBlock) {
            switch (type) {
            case MD_BLOCK_UL:
                copy(held.raw.ul);
                break;
            case MD_BLOCK_OL:
                copy(held.raw.ol);
                break;
            case MD_BLOCK_LI:
                copy(held.raw.li);
                break;
            case MD_BLOCK_H:
                copy(held.raw.h);
                break;
            case MD_BLOCK_CODE:
                copy(held.raw.code);
                held.first = MarkdownHeldAttribute(held.raw.code.info);
                held.second = MarkdownHeldAttribute(held.raw.code.lang);
                break;
            case MD_BLOCK_TABLE:
                copy(held.raw.table);
                break;
            case MD_BLOCK_TH:
            case MD_BLOCK_TD:
                copy(held.raw.td);
                break;
            default:
                return -1;
            }
        } else if (type == MD_SPAN_A) {
            copy(held.raw.a);
            held.first = MarkdownHeldAttribute(held.raw.a.href);
            held.second = MarkdownHeldAttribute(held.raw.a.title);
        } else if (type == MD_SPAN_IMG) {
            copy(held.raw.img);
            held.first = MarkdownHeldAttribute(held.raw.img.src);
            held.second = MarkdownHeldAttribute(held.raw.img.title);
        } else {
            return -1;
        }
        _batch.details.push_back(std::move(held));
        return int(_batch.details.size()) - 1;
    }

    int add(MarkdownEvent::Kind kind, int type, int held)
    {
        _batch.events.push_back({ .kind = kind, .type = type, .held = held });
        return published();
    }

    // Hands a full batch over; negative once the reading is no longer wanted, which stops md4c.
    int published()
    {
        if (_batch.events.size() >= _limit && _codeHeld < 0) {
            {
                std::unique_lock lock(_reading.mutex);
                _reading.ready.push_back(std::move(_batch));
                _reading.arrived.notify_all();
                _reading.taken.wait(lock, [this] {
                    return _reading.ready.size() <= kMarkdownBatchesAhead
                        || _reading.cancelled.load(std::memory_order_relaxed);
                });
            }
            _batch = {};
            _limit = std::min(_limit * 2, kMarkdownBatchEvents);
        }
        return _reading.cancelled.load(std::memory_order_relaxed) ? -1 : 0;
    }

    MarkdownSliceReading& _reading;
    MarkdownEventBatch _batch;
    size_t _limit = kMarkdownFirstBatchEvents;
    // A code block being coloured: its detail in the batch, its language and its text so far.
    int _codeHeld = -1;
    QString _codeLanguage;
    QString _code;
};

MarkdownEventRecorder& markdownRecorderOf(void* userdata)
{
    return *static_cast<MarkdownEventRecorder*>(userdata);
}

void markdownReadAll(MarkdownSliceReading& reading)
{
    if (!reading.cancelled) {
        reading.utf8 = markdownParserInput(reading.markdown, reading.flags);
    }
    MarkdownEventRecorder recorder(reading);
    if (!reading.cancelled) {
        const MD_PARSER parser {
            .abi_version = 0,
            .flags = reading.flags,
            .enter_block = [](MD_BLOCKTYPE type, void* detail,
                               void* userdata) { return markdownRecorderOf(userdata).enterBlock(type, detail); },
            .leave_block
            = [](MD_BLOCKTYPE type, void*, void* userdata) { return markdownRecorderOf(userdata).leaveBlock(type); },
            .enter_span = [](MD_SPANTYPE type, void* detail,
                              void* userdata) { return markdownRecorderOf(userdata).enterSpan(type, detail); },
            .leave_span
            = [](MD_SPANTYPE type, void*, void* userdata) { return markdownRecorderOf(userdata).leaveSpan(type); },
            .text = [](MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size,
                        void* userdata) { return markdownRecorderOf(userdata).text(type, text, size); },
            .debug_log = nullptr,
            .syntax = nullptr,
        };
        md_parse(reading.utf8.constData(), MD_SIZE(reading.utf8.size()), &parser, &recorder);
    }
    recorder.finish();
}

} // namespace

MarkdownSlicedRender::MarkdownSlicedRender(MarkdownOptions options, const QString& markdown)
    : _options(std::move(options))
    , _markdown(markdown)
{
}

MarkdownSlicedRender::~MarkdownSlicedRender()
{
    stopReading();
}

void MarkdownSlicedRender::stopReading()
{
    if (_reading) {
        // The thread ends at md4c's next callback and lets go of what it read.
        {
            const std::lock_guard lock(_reading->mutex);
            _reading->cancelled = true;
        }
        _reading->taken.notify_all();
        _reading.reset();
    }
    _batch.reset();
    _nextEvent = 0;
    _partial = nullptr;
    _partialBytes = 0;
}

void MarkdownSlicedRender::begin(QTextDocument& document)
{
    // An empty build prepares the document exactly as a whole one does.
    MarkdownRenderer(_options).renderDocument(document, QString());
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    begin(cursor);
}

void MarkdownSlicedRender::begin(const QTextCursor& cursor)
{
    stopReading();
    // The thread makes md4c's input anew.
    _utf8 = QByteArray();
    _document = cursor.document();
    _cursor = cursor;
    _builder = std::make_unique<MarkdownBuilder>(_cursor, _options);
    _depth = 0;
    _topLevelStart = 0;
    _bytesRead = 0;
    _markedFrom = _cursor.position();
    _done = false;

    _reading = std::make_shared<MarkdownSliceReading>();
    _reading->markdown = _markdown;
    _reading->flags = markdownParserFlags(_options);
    _reading->highlightCode = _options.highlightCode;
    // A thread of its own: it waits for the slices while they play what it read, which a thread of a
    // bounded pool must not, or the next chapter's reading could wait for it and its slices for that.
    std::thread([reading = _reading] { markdownReadAll(*reading); }).detach();
}

bool MarkdownSlicedRender::renderNext(qsizetype budgetBytes)
{
    if (_done || !_document) {
        _done = true;
        return false;
    }
    const qsizetype budgetEnd = _bytesRead + sliceBudget(budgetBytes, _bytesRead);
    bool stopped = false;
    _cursor.beginEditBlock();
    while (const MarkdownEvent* event = _partial ? _partial : nextEvent()) {
        const int continued = _builder->continuedBlocks();
        play(*event);
        if (_bytesRead < budgetEnd) {
            continue;
        }
        // Within a paragraph that runs long, where it went on in a block of its own: the blocks
        // before are complete, and the next slice adds to a new one. Within a code block, after any
        // of its lines: the next goes on in a new block.
        const bool longBlock = _builder->continuedBlocks() != continued;
        if (longBlock || (!_partial && _builder->atCodeLineEnd())
            || (!_partial && event->kind == MarkdownEvent::Kind::LeaveBlock && event->type != MD_BLOCK_DOC
                && (_depth == 0 || _topLevelList || _bytesRead - _topLevelStart >= kLongBlockBytes))) {
            stopped = true;
            break;
        }
    }
    // Shown breaks go into the blocks before the cursor's, which are complete; the cursor's block may
    // still grow, and has them put in once it is complete too (a paragraph's block is bounded, so
    // Qt lays it out without them meanwhile at a small cost).
    const int open = stopped ? _cursor.block().position() : _cursor.position() + 1;
    showMarkdownBreaks(*_document, _markedFrom, open - 1);
    _markedFrom = stopped ? _cursor.block().position() : _cursor.position();
    _cursor.endEditBlock();
    _done = !stopped;
    if (_done) {
        stopReading();
    }
    return stopped;
}

bool MarkdownSlicedRender::isReadingAhead() const
{
    if (!_reading) {
        return false;
    }
    const std::lock_guard lock(_reading->mutex);
    return !_reading->finished && _reading->ready.size() <= kMarkdownBatchesAhead;
}

void MarkdownSlicedRender::renderRest()
{
    while (renderNext(std::numeric_limits<qsizetype>::max() / 2)) { }
}

const MarkdownEvent* MarkdownSlicedRender::nextEvent()
{
    while (!_batch || _nextEvent >= _batch->events.size()) {
        if (!_reading) {
            return nullptr;
        }
        std::unique_lock lock(_reading->mutex);
        _reading->arrived.wait(lock, [this] { return !_reading->ready.empty() || _reading->finished; });
        if (_reading->ready.empty()) {
            return nullptr;
        }
        _batch = std::make_unique<MarkdownEventBatch>(std::move(_reading->ready.front()));
        _reading->ready.pop_front();
        _reading->taken.notify_all();
        _nextEvent = 0;
        if (_utf8.isNull()) {
            // Made before the first batch was handed over.
            _utf8 = _reading->utf8;
        }
    }
    return &_batch->events[_nextEvent++];
}

void MarkdownSlicedRender::play(const MarkdownEvent& event)
{
    // The detail as md4c gave it, its attributes pointing at the batch's copies of them.
    MarkdownRawDetail raw {};
    const void* detail = nullptr;
    if (event.held >= 0 && event.kind != MarkdownEvent::Kind::Text) {
        const MarkdownHeldDetail& held = _batch->details[size_t(event.held)];
        raw = held.raw;
        if (event.kind == MarkdownEvent::Kind::EnterBlock && event.type == MD_BLOCK_CODE) {
            raw.code.info = held.first.attribute();
            raw.code.lang = held.second.attribute();
        } else if (event.kind == MarkdownEvent::Kind::EnterSpan && event.type == MD_SPAN_A) {
            raw.a.href = held.first.attribute();
            raw.a.title = held.second.attribute();
        } else if (event.kind == MarkdownEvent::Kind::EnterSpan && event.type == MD_SPAN_IMG) {
            raw.img.src = held.first.attribute();
            raw.img.title = held.second.attribute();
        }
        detail = &raw;
    }
    switch (event.kind) {
    case MarkdownEvent::Kind::EnterBlock:
        if (event.type == MD_BLOCK_CODE && detail) {
            // Built as its text comes, so that a long block is built across slices.
            const int runs = _batch->details[size_t(event.held)].codeRuns;
            _builder->enterCodeStream(detail, runs >= 0 ? _batch->codeRuns[size_t(runs)] : QList<CodeRun> {});
        } else {
            _builder->enterBlock(event.type, detail);
        }
        if (event.type != MD_BLOCK_DOC && ++_depth == 1) {
            _topLevelStart = _bytesRead;
            _topLevelList = event.type == MD_BLOCK_UL || event.type == MD_BLOCK_OL;
        }
        break;
    case MarkdownEvent::Kind::LeaveBlock:
        _builder->leaveBlock(event.type, nullptr);
        _depth -= event.type != MD_BLOCK_DOC ? 1 : 0;
        break;
    case MarkdownEvent::Kind::EnterSpan:
        _builder->enterSpan(event.type, detail);
        break;
    case MarkdownEvent::Kind::LeaveSpan:
        _builder->leaveSpan(event.type, nullptr);
        break;
    case MarkdownEvent::Kind::Text:
        if (event.held >= 0) {
            _builder->text(event.type, QString::fromUtf8(_batch->texts[size_t(event.held)]));
        } else if ((event.type == MD_TEXT_NORMAL || (event.type == MD_TEXT_CODE && _builder->isStreamingCode()))
            && qsizetype(event.size) - _partialBytes > kTextPieceBytes) {
            // A long piece of text (a paragraph of one line) is played a piece at a time, each cut
            // where a character starts, so that a slice can end where its paragraph goes on in a
            // new block.
            const char* text = _utf8.constData() + event.offset;
            qsizetype end = _partialBytes + kTextPieceBytes;
            while (end > _partialBytes && (uchar(text[end]) & 0xC0) == 0x80) {
                --end;
            }
            _builder->text(event.type, QString::fromUtf8(text + _partialBytes, end - _partialBytes));
            _partialBytes = end;
            _partial = &event;
            _bytesRead = std::max(_bytesRead, event.offset + end);
        } else {
            // Only pieces of the text mark progress.
            _bytesRead = std::max(_bytesRead, event.offset + qsizetype(event.size));
            _builder->text(event.type,
                QString::fromUtf8(
                    _utf8.constData() + event.offset + _partialBytes, qsizetype(event.size) - _partialBytes));
            _partial = nullptr;
            _partialBytes = 0;
        }
        break;
    }
}

} // namespace kestrine
