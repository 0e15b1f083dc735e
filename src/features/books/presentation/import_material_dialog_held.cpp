// What the learner entered in the material dialog and had not saved when they left: kept as their
// draft, and offered back when they open the dialog for the same material (or a new one) again.
#include "features/books/presentation/import_material_dialog.h"

#include "core/navigation/locations.h"
#include "core/providers/provider_container.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace kestrine {

namespace {

const QString kMaterialHeldWhat = QStringLiteral("素材信息");

std::string materialHeldOptional(const std::optional<QString>& value)
{
    return value.value_or(QString()).toStdString();
}

std::optional<QString> materialHeldRead(const Json& draft, std::string_view key)
{
    const QString value = json::readString(draft, key);
    return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
}

} // namespace

void ImportMaterialDialog::setupHeldWork()
{
    _openedWith = enteredValues();
    if (!_context.container) {
        return;
    }
    const QString place = _material ? QStringLiteral("material-edit:") + QString::number(_material->id)
                                    : QStringLiteral("material-import");
    _held = new HeldWork(_context, this, nullptr, _learner, { place, kMaterialHeldWhat, locations::home() },
        { .held = [this] { return heldEntries(); },
            // The dialog closes right after: nothing of it is taken again for another learner.
            .clear = [this] { _openedWith = enteredValues(); },
            .restore = [this](const Json& draft) { restoreEntries(draft); } });
    QMetaObject::invokeMethod(
        this, [this] { _held->offer(); }, Qt::QueuedConnection);
}

Json ImportMaterialDialog::enteredValues() const
{
    return Json { { "name", _name->text().toStdString() }, { "author", _author->text().toStdString() },
        { "description", _description->toPlainText().toStdString() }, { "book", _type == MaterialType::book },
        { "url", _source == ImportSourceType::url }, { "address", _url->text().toStdString() },
        { "file", materialHeldOptional(_file) }, { "fileSize", _fileSize },
        { "cover", materialHeldOptional(_coverFile) }, { "category", materialHeldOptional(_category) },
        { "scope", _scope.toStdString() } };
}

std::optional<Json> ImportMaterialDialog::heldEntries() const
{
    // A save under way finishes as the learner's it began for: nothing is left to keep.
    const Json entered = enteredValues();
    if (_busy || entered == _openedWith) {
        return std::nullopt;
    }
    return entered;
}

void ImportMaterialDialog::restoreEntries(const Json& draft)
{
    if (_busy) {
        return;
    }
    _name->setText(json::readString(draft, "name"));
    _author->setText(json::readString(draft, "author"));
    _description->setPlainText(json::readString(draft, "description"));
    _type = json::readBool(draft, "book") ? MaterialType::book : MaterialType::article;
    _source = json::readBool(draft, "url") ? ImportSourceType::url : ImportSourceType::localFile;
    _url->setText(json::readString(draft, "address"));
    if (!_material) {
        _file = materialHeldRead(draft, "file");
        _fileSize = _file ? json::readInt(draft, "fileSize") : 0;
    }
    _coverFile = materialHeldRead(draft, "cover");
    _category = materialHeldRead(draft, "category");
    for (int i = 0; i < _categoryBox->count(); ++i) {
        if (_category && _categoryBox->itemData(i).toString() == *_category) {
            _categoryBox->setCurrentIndex(i);
        }
    }
    _scope = json::readString(draft, "scope", QStringLiteral("PERSONAL")) == QLatin1String("PUBLIC")
        ? QStringLiteral("PUBLIC")
        : QStringLiteral("PERSONAL");
    refresh();
    showCover();
}

} // namespace kestrine
