/*
 * Keeps what is known of each image source of the current note and answers drawing at once from
 * that. The first request for a source starts a coroutine that fills its entry later and emits
 * `changed`; a crop size is fetched the same way. A shared counter of running coroutines decides
 * when `settled` is emitted.
 */
#include "features/notes/presentation/widgets/note_preview_images.h"

#include "core/providers/providers.h"
#include "features/notes/data/note_image_loader.h"
#include "features/notes/domain/note_image_source.h"

namespace kestrine {

NotePreviewImages::NotePreviewImages(ProviderContainer* container, QObject* parent)
    : QObject(parent)
    , _container(container)
{
}

void NotePreviewImages::setNoteId(const QString& noteId)
{
    if (noteId == _noteId) {
        return;
    }
    _noteId = noteId;
    // Running loads are not cancelled, and _pending stays as it is because each of them still
    // counts itself off when it ends.
    _entries.clear();
}

NoteImagePicture NotePreviewImages::picture(const QString& source, bool needsCropSize)
{
    auto it = _entries.find(source);
    if (it == _entries.end()) {
        it = _entries.insert(source, Entry {});
        it->picture.webSource = noteImageSourceLooksWeb(source);
        // An attachment reads as missing until its bytes are there.
        if (classifyNoteImageSource(source).kind == NoteImageSourceRef::Kind::Attachment) {
            it->picture.message = NoteImageLoader::kMissing;
        }
        // Entry, flag and count are set before the call, since a QCoro task runs at once up to its
        // first suspension.
        it->loading = true;
        ++_pending;
        load(_noteId, source);
    }
    if (needsCropSize && !it->sizeAsked && !it->picture.webSource) {
        it->sizeAsked = true;
        // An outer value with no size inside is also an answer: it is stored as it is and not
        // asked for again.
        if (const std::optional<std::optional<QSize>> known = NoteImageLoader::knownSize(_noteId, source)) {
            it->picture.cropPixels = *known;
        } else {
            ++_pending;
            determineSize(_noteId, source);
        }
    }
    return it->picture;
}

QCoro::Task<> NotePreviewImages::load(QString noteId, QString source)
{
    QPointer<NotePreviewImages> self = this;
    auto loading = NoteImageLoader::load(_container, _learner, noteId, source);
    const NoteImageResult result = co_await std::move(loading);
    if (!self) {
        co_return;
    }
    if (self->_noteId == noteId) {
        auto it = self->_entries.find(source);
        // After a switch to another note and back, two loads of one source can arrive; the first
        // clears the flag and the second is dropped.
        if (it != self->_entries.end() && it->loading) {
            it->loading = false;
            it->picture.image = result.image;
            it->picture.message = result.message;
            emit self->changed(source);
        }
    }
    self->finishOne();
}

QCoro::Task<> NotePreviewImages::determineSize(QString noteId, QString source)
{
    QPointer<NotePreviewImages> self = this;
    auto sizing = NoteImageLoader::cachedSize(_container, _learner, noteId, source);
    const std::optional<QSize> size = co_await std::move(sizing);
    if (!self) {
        co_return;
    }
    if (self->_noteId == noteId) {
        auto it = self->_entries.find(source);
        if (it != self->_entries.end()) {
            it->picture.cropPixels = size;
            emit self->changed(source);
        }
    }
    self->finishOne();
}

void NotePreviewImages::finishOne()
{
    // Runs after `changed`, so a load started by a receiver of that signal is already counted and
    // holds `settled` back.
    if (--_pending == 0) {
        emit settled();
    }
}

} // namespace kestrine
