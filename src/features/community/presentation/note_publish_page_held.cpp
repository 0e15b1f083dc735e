// The publish page when its learner leaves it unpublished: what it holds (often a note of theirs
// brought from the notes library) is kept as their draft, the form emptied for the next learner,
// and offered back when the page opens again for them.
#include "features/community/presentation/note_publish_page.h"

#include "core/navigation/locations.h"
#include "core/text/text_util.h"
#include "features/community/presentation/note_publish_cover.h"
#include "shared/widgets/editor_text.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QSlider>

#include <algorithm>

namespace kestrine {

namespace {

const QString kPublishHeldWhat = QStringLiteral("待发布的笔记");

} // namespace

void NotePublishPage::setupHeldWork()
{
    if (!_context.container) {
        return;
    }
    _learner = LearnerWatcher(*_context.container, this, [this] {
        _held->learnerChanged();
        _held->offer();
    });
    _held = new HeldWork(_context, this, this, _learner,
        { QStringLiteral("note-publish"), kPublishHeldWhat, locations::notePublish() },
        { .held = [this] { return heldInput(); },
            .clear = [this] { dropInput(); },
            .restore = [this](const Json& draft) { restoreInput(draft); } });
    QMetaObject::invokeMethod(
        this, [this] { _held->offer(); }, Qt::QueuedConnection);
}

std::optional<Json> NotePublishPage::heldInput() const
{
    const QString title = _title->text();
    const QString description = _description->text();
    const QString content = editorText(*_content);
    const QString tags = _tags->text();
    // A publish under way goes out, or fails, as the learner's who pressed, and says so itself.
    if (_published || _publishing
        || (text::isBlank(title) && text::isBlank(description) && text::isBlank(content) && text::isBlank(tags)
            && _coverFile.isEmpty())) {
        return std::nullopt;
    }
    return Json { { "title", title.toStdString() }, { "description", description.toStdString() },
        { "content", content.toStdString() }, { "tags", tags.toStdString() }, { "type", noteType().toStdString() },
        { "price", _price->value() }, { "cover", _coverFile.toStdString() } };
}

void NotePublishPage::dropInput()
{
    _title->clear();
    _description->clear();
    _content->clear();
    _tags->clear();
    _type->setCurrentIndex(0);
    _price->setValue(0);
    // An upload still running finds its file gone and keeps no address.
    _coverFile.clear();
    _coverAddress.clear();
    _coverFor = AccountGuard();
    _cover->setCover(false);
}

void NotePublishPage::restoreInput(const Json& draft)
{
    if (_publishing || _uploading) {
        return;
    }
    _title->setText(json::readString(draft, "title"));
    _description->setText(json::readString(draft, "description"));
    _content->setPlainText(json::readString(draft, "content"));
    _tags->setText(json::readString(draft, "tags"));
    const int type = _type->findData(json::readString(draft, "type"));
    _type->setCurrentIndex(std::max(type, 0));
    _price->setValue(std::clamp(int(json::readDouble(draft, "price")), 0, kMaxPrice));
    const QString cover = json::readString(draft, "cover");
    _coverAddress.clear();
    _coverFor = AccountGuard();
    // A picture moved or deleted since is not offered as the cover.
    if (!cover.isEmpty() && QFileInfo(cover).isFile()) {
        _coverFile = cover;
        _cover->setCover(true);
        loadCoverImage(cover);
    } else {
        _coverFile.clear();
        _cover->setCover(false);
    }
}

} // namespace kestrine
