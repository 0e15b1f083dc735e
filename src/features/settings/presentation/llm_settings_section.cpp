/*
 * Ties the input widgets to _form, which holds the values. Typing goes straight into the form and
 * does not redraw anything, while choosing a provider or model or ticking the custom-model box
 * changes the form and then calls refresh. refresh copies the other way, from the form to the
 * widgets, and the signals used here react to the user only, so the two directions do not feed
 * each other. Code that changes the values through form() has to call refresh itself to show them.
 */
#include "features/settings/presentation/llm_settings_section.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_typography.h"
#include "core/design_system/widgets/button_variant.h"
#include "features/settings/domain/llm_provider_preset.h"
#include "features/settings/domain/number_text.h"
#include "features/settings/presentation/settings_combo_box.h"
#include "features/settings/presentation/settings_fields.h"
#include "features/settings/presentation/settings_message_card.h"
#include "features/settings/presentation/settings_style.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace kestrine {

namespace {

const QString kLlmTitle = QStringLiteral("AI 大模型设置");
const QString kLlmNote
    = QStringLiteral("您可以填写自己的大模型 API Key，调用额度不受平台限制；也可直接使用平台提供的大模型。");
const QString kLlmProviderLabel = QStringLiteral("服务商 Provider");
const QString kLlmEndpointLabel = QStringLiteral("API Endpoint 接口地址");
const QString kLlmKeyLabel = QStringLiteral("API Key");
const QString kLlmKeyHint = QStringLiteral("sk-...");
const QString kLlmModelLabel = QStringLiteral("模型名称");
const QString kLlmModelHint = QStringLiteral("请输入模型名称，如 deepseek-chat");
const QString kLlmCustomModel = QStringLiteral("允许自定义模型名称");
const QString kLlmCustomModelNote = QStringLiteral("勾选后可手动输入模型 ID，用于使用厂商新发布的模型");
const QString kLlmTemperatureLabel = QStringLiteral("Temperature");
const QString kLlmTemperatureHint = QStringLiteral("0.7");
const QString kLlmTemperatureNote = QStringLiteral("创造性，0-2，越高越有创意");
const QString kLlmMaxTokensLabel = QStringLiteral("Max Tokens");
const QString kLlmMaxTokensHint = QStringLiteral("8192");
const QString kLlmMaxTokensNote = QStringLiteral("最大输出 tokens 数");
const QString kLlmSave = QStringLiteral("保存 LLM 设置");

// Sets a field's text only when it differs, so the cursor of an unchanged field stays put.
void llmSectionSyncText(QLineEdit* field, const QString& text)
{
    if (field->text() != text) {
        field->setText(text);
    }
}

} // namespace

LlmSettingsSection::LlmSettingsSection(QWidget* parent)
    : SettingsSectionCard(kLlmTitle, icons::kSmartToy, parent)
{
    setObjectName(QStringLiteral("llmSettingsSection"));
    setupNote();
    _success = new SettingsMessageCard(SettingsMessageCard::Kind::Success, this);
    _success->setObjectName(QStringLiteral("llmSuccessCard"));
    body()->addWidget(_success);
    _error = new SettingsMessageCard(SettingsMessageCard::Kind::Error, this);
    _error->setObjectName(QStringLiteral("llmErrorCard"));
    body()->addWidget(_error);
    setupProviderAndKey();
    setupModel();
    setupNumbers();
    _save = new QPushButton(kLlmSave, this);
    _save->setObjectName(QStringLiteral("saveLlmButton"));
    setButtonVariant(_save, ButtonVariant::Filled);
    _save->setCursor(Qt::PointingHandCursor);
    // The section only announces the click; saving is left to the listener, which can read the
    // values from form().
    connect(_save, &QPushButton::clicked, this, &LlmSettingsSection::saveClicked);
    body()->addWidget(_save);
    // refresh uses widgets from all the setup methods, so it can run only after them.
    refresh();
}

void LlmSettingsSection::setupNote()
{
    const ColorScheme& scheme = ColorScheme::light();
    auto* note = new QFrame(this);
    note->setObjectName(QStringLiteral("llmNote"));
    // The id selector limits the background to the frame; a bare rule would also apply to the
    // labels inside it.
    note->setStyleSheet(QStringLiteral("#llmNote { background: %1; border-radius: 8px; }")
                            .arg(AppColors::color(scheme.tertiaryContainer).name()));
    auto* row = new QHBoxLayout(note);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(8);
    auto* icon = new QLabel(note);
    icon->setPixmap(MaterialIcons::icon({ icons::kLightbulb, IconStyle::Filled }, AppColors::color(scheme.tertiary))
                        .pixmap(18, 18));
    // Top alignment keeps the icon beside the first line when the text wraps.
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* text = new QLabel(kLlmNote, note);
    text->setWordWrap(true);
    text->setFont(AppTypography::font(AppTypography::Role::BodySmall));
    row->addWidget(text, 1);
    body()->addWidget(note);
}

void LlmSettingsSection::setupProviderAndKey()
{
    body()->addWidget(settingsFieldLabel(kLlmProviderLabel, this));
    _provider = new SettingsComboBox(QStringLiteral("llmProviderBox"), this);
    for (const LlmProviderPreset& preset : llmProviderPresets()) {
        // The user sees the name, while the id travels as item data; chooseProvider and refresh
        // both work with that id.
        _provider->addItem(preset.name, preset.id);
    }
    // activated comes only from a pick by the user, even of the item already shown, so
    // setCurrentIndex in refresh does not return here as a choice.
    connect(_provider, &QComboBox::activated, this, &LlmSettingsSection::chooseProvider);
    body()->addWidget(_provider);

    body()->addWidget(settingsFieldLabel(kLlmEndpointLabel, this));
    // The first preset's endpoint serves as the hint, so the preset list must not be empty:
    // front() has no defined result then.
    _endpoint = settingsTextField(llmProviderPresets().front().endpoint, QStringLiteral("llmEndpointField"), this);
    // textEdited, unlike textChanged, is not emitted by setText, so the texts that refresh writes
    // are not sent back to the form as edits. The same holds for the other text fields.
    connect(_endpoint, &QLineEdit::textEdited, this, [this](const QString& text) { _form.setEndpoint(text); });
    body()->addWidget(_endpoint);

    body()->addWidget(settingsFieldLabel(kLlmKeyLabel, this));
    _apiKey = settingsSecretField(kLlmKeyHint, QStringLiteral("llmApiKeyField"), this);
    connect(_apiKey, &QLineEdit::textEdited, this, [this](const QString& text) { _form.setApiKey(text); });
    body()->addWidget(_apiKey);
}

// The model list and the free-text field share one place in a stack. Both exist all the time, and
// refresh decides which page is in front.
void LlmSettingsSection::setupModel()
{
    body()->addWidget(settingsFieldLabel(kLlmModelLabel, this));
    _modelStack = new QStackedWidget(this);
    _modelBox = new SettingsComboBox(QStringLiteral("llmModelBox"), _modelStack);
    connect(_modelBox, &QComboBox::activated, this, &LlmSettingsSection::chooseModel);
    _modelStack->addWidget(_modelBox);
    _modelName = settingsTextField(kLlmModelHint, QStringLiteral("llmModelNameField"), _modelStack);
    connect(_modelName, &QLineEdit::textEdited, this, [this](const QString& text) { _form.setCustomModelName(text); });
    _modelStack->addWidget(_modelName);
    _modelStack->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    body()->addWidget(_modelStack);

    _customModel = new QCheckBox(kLlmCustomModel, this);
    _customModel->setObjectName(QStringLiteral("llmCustomModelBox"));
    // clicked carries the new check state and is not emitted by setChecked, so refresh can set the
    // box without calling allowCustomModel.
    connect(_customModel, &QCheckBox::clicked, this, &LlmSettingsSection::allowCustomModel);
    body()->addWidget(_customModel);
    body()->addWidget(settingsNote(kLlmCustomModelNote, this));
}

// Each number takes one column with its label, field and note in rows 0, 1 and 2; equal stretches
// keep the columns the same width.
void LlmSettingsSection::setupNumbers()
{
    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(6);
    grid->addWidget(settingsFieldLabel(kLlmTemperatureLabel, this), 0, 0);
    _temperature = settingsTextField(kLlmTemperatureHint, QStringLiteral("llmTemperatureField"), this);
    // The hint guides an on-screen keyboard but does not filter what is typed, so the form
    // receives the raw text.
    _temperature->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    connect(
        _temperature, &QLineEdit::textEdited, this, [this](const QString& text) { _form.setTemperatureText(text); });
    grid->addWidget(_temperature, 1, 0);
    grid->addWidget(settingsNote(kLlmTemperatureNote, this), 2, 0);

    grid->addWidget(settingsFieldLabel(kLlmMaxTokensLabel, this), 0, 1);
    _maxTokens = settingsTextField(kLlmMaxTokensHint, QStringLiteral("llmMaxTokensField"), this);
    _maxTokens->setInputMethodHints(Qt::ImhDigitsOnly);
    connect(_maxTokens, &QLineEdit::textEdited, this, [this](const QString& text) { _form.setMaxTokensText(text); });
    grid->addWidget(_maxTokens, 1, 1);
    grid->addWidget(settingsNote(kLlmMaxTokensNote, this), 2, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    body()->addLayout(grid);
}

// Translates the row into the preset's id. The full refresh afterwards also shows any other value
// the form changes along with the provider.
void LlmSettingsSection::chooseProvider(int index)
{
    _form.chooseProvider(_provider->itemData(index).toString());
    refresh();
}

// Model items carry no data, because their text is itself the model name that the form expects.
void LlmSettingsSection::chooseModel(int index)
{
    _form.chooseModel(_modelBox->itemText(index));
    refresh();
}

void LlmSettingsSection::allowCustomModel(bool allowed)
{
    _form.setCustomModelAllowed(allowed);
    refresh();
}

void LlmSettingsSection::refresh()
{
    // A provider id that no preset has shows the preset that stands in for it.
    const int providerIndex = _provider->findData(_form.preset().id);
    // findData gives -1 for an id that is not in the box, and index -1 leaves the box without a
    // selection.
    _provider->setCurrentIndex(providerIndex);
    llmSectionSyncText(_endpoint, _form.endpoint());
    llmSectionSyncText(_apiKey, _form.apiKey());

    const QStringList models = _form.availableModels();
    QStringList listed;
    for (int i = 0; i < _modelBox->count(); ++i) {
        listed << _modelBox->itemText(i);
    }
    // The list is rebuilt only when its names or their order differ, so an unchanged one keeps its
    // items.
    if (listed != models) {
        _modelBox->clear();
        _modelBox->addItems(models);
    }
    // Must follow the rebuild, since clear() drops the selection. A model that is not listed gives
    // -1 and so an empty selection.
    _modelBox->setCurrentIndex(_modelBox->findText(_form.listedModel()));
    llmSectionSyncText(_modelName, _form.customModelName());
    // The cast gives both branches a common type; a line edit and a combo box pointer do not
    // convert to each other.
    _modelStack->setCurrentWidget(_form.showsModelNameField() ? static_cast<QWidget*>(_modelName) : _modelBox);
    // A stack asks for the room of its largest page, so its height is fixed to the page now in
    // front and has to be set again after each switch.
    _modelStack->setFixedHeight(_modelStack->currentWidget()->sizeHint().height());
    _customModel->setChecked(_form.customModelAllowed());

    llmSectionSyncText(_temperature, number_text::formatReal(_form.temperature()));
    // The comparison is by text, not by value: with 8192 in the form, a field that reads "08192"
    // is rewritten as "8192". This happens only on a refresh, so a number is not reformatted while
    // it is being typed.
    llmSectionSyncText(_maxTokens, QString::number(_form.maxTokens()));
}

// Takes both messages at once, so a new result also replaces what the other card was given before.
void LlmSettingsSection::setMessages(const std::optional<QString>& success, const std::optional<QString>& error)
{
    _success->setMessage(success);
    _error->setMessage(error);
}

// Only the button is locked. The fields stay editable during a save and keep writing to the form,
// which may then differ from what was sent.
void LlmSettingsSection::setSaving(bool saving)
{
    _save->setEnabled(!saving);
}

} // namespace kestrine
