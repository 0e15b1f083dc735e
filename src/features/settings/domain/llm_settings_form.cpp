/*
 * Holds the language-model settings as plain values and applies the rules that tie them together.
 * Choosing a provider or loading a user fills the values from the preset, the setters change
 * single fields, and validationError and toSave read the result. Setters accept unusable values,
 * so validationError has to be asked before a save. The model has two sources, the list and the
 * name field, and effectiveModel decides between them.
 */
#include "features/settings/domain/llm_settings_form.h"

#include "core/text/text_util.h"
#include "features/auth/domain/entities/user_session.h"
#include "features/settings/domain/llm_provider_preset.h"
#include "features/settings/domain/number_text.h"

#include <cmath>

namespace kestrine {

namespace {

const QString kLlmEndpointMissing = QStringLiteral("请填写 API Endpoint 接口地址");
const QString kLlmKeyMissing = QStringLiteral("请填写 API Key");
const QString kLlmModelMissing = QStringLiteral("请选择或输入模型名称");
const QString kLlmMaxTokensNotPositive = QStringLiteral("Max Tokens 必须大于 0");
const QString kLlmTemperatureNotFinite = QStringLiteral("Temperature 必须是有效的数字");

} // namespace

const LlmProviderPreset& LlmSettingsForm::preset() const
{
    return llmProviderPreset(_values.provider);
}

QStringList LlmSettingsForm::availableModels() const
{
    return preset().models;
}

bool LlmSettingsForm::showsModelNameField() const
{
    return _customModelAllowed || availableModels().isEmpty();
}

QString LlmSettingsForm::listedModel() const
{
    const QStringList models = availableModels();
    if (models.isEmpty()) {
        return QString();
    }
    return models.contains(_values.model) ? _values.model : models.front();
}

QString LlmSettingsForm::effectiveModel() const
{
    return showsModelNameField() ? _customModelName : _values.model;
}

void LlmSettingsForm::chooseProvider(const QString& id)
{
    _values.provider = id;
    // The provider must be set first, because preset() looks it up from the values.
    const LlmProviderPreset& chosen = preset();
    _values.endpoint = chosen.endpoint;
    // The custom provider has no default, so the former model stays in the values but is not sent:
    // without a list, effectiveModel takes the name field.
    if (!_customModelAllowed && !chosen.defaultModel.isEmpty()) {
        _values.model = chosen.defaultModel;
    }
}

void LlmSettingsForm::setCustomModelAllowed(bool allowed)
{
    _customModelAllowed = allowed;
    const QStringList models = availableModels();
    // Without a list the name field stays visible, so its text is kept. With glm, the model
    // becomes "glm-4-flash" and the field is emptied.
    if (!allowed && !models.isEmpty()) {
        _values.model = models.front();
        _customModelName.clear();
    }
}

void LlmSettingsForm::setTemperatureText(const QString& text)
{
    // Only unreadable text such as "abc" gives 0.7; "NaN" is read as a number, stored, and refused
    // by validationError.
    _values.temperature = number_text::parseReal(text).value_or(kDefaultTemperature);
}

void LlmSettingsForm::setMaxTokensText(const QString& text)
{
    // "0" is kept and refused later, while "99999999999" does not fit an int and becomes 8192.
    _values.maxTokens = number_text::parseInteger(text).value_or(kDefaultMaxTokens);
}

void LlmSettingsForm::load(const UserSession& user)
{
    _values.provider = user.llmProvider;
    _values.endpoint = user.llmEndpoint.value_or(QString());
    _values.apiKey = user.llmApiKey.value_or(QString());
    _values.model = user.llmModel.value_or(QStringLiteral("deepseek-chat"));
    _values.temperature = user.llmTemperature;
    _values.maxTokens = user.llmMaxTokens;
    const LlmProviderPreset& stored = preset();
    if (_values.endpoint.isEmpty() && !stored.endpoint.isEmpty()) {
        _values.endpoint = stored.endpoint;
    }
    // For qwen a stored empty model becomes "qwen-turbo"; for custom it stays empty.
    if (_values.model.isEmpty()) {
        _values.model = stored.defaultModel;
    }
}

std::optional<QString> LlmSettingsForm::validationError() const
{
    // Trimming serves only the test; toSave sends the text as it was typed.
    if (text::trim(_values.endpoint).isEmpty()) {
        return kLlmEndpointMissing;
    }
    if (text::trim(_values.apiKey).isEmpty()) {
        return kLlmKeyMissing;
    }
    if (text::trim(effectiveModel()).isEmpty()) {
        return kLlmModelMissing;
    }
    if (_values.maxTokens <= 0) {
        return kLlmMaxTokensNotPositive;
    }
    // No range is enforced, but JSON has no infinity or NaN: such a value would reach the service
    // as null.
    if (!std::isfinite(_values.temperature)) {
        return kLlmTemperatureNotFinite;
    }
    return std::nullopt;
}

LlmSettingsValues LlmSettingsForm::toSave() const
{
    LlmSettingsValues saved = _values;
    saved.model = effectiveModel();
    return saved;
}

} // namespace kestrine
