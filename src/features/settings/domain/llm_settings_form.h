#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace kestrine {

struct LlmProviderPreset;
struct UserSession;

// What the language-model section holds and saves; two forms are equal when a save of either
// would send the same settings.
struct LlmSettingsValues {
    QString provider = QStringLiteral("deepseek");
    QString endpoint;
    QString apiKey;
    QString model = QStringLiteral("deepseek-chat");
    double temperature = 0.7;
    int maxTokens = 8192;

    bool operator==(const LlmSettingsValues&) const = default;
};

// The language-model section of the settings page as values and rules, without widgets: the
// provider presets, the model choice, the number fields and the checks before a save.
class LlmSettingsForm final {
public:
    static constexpr double kDefaultTemperature = 0.7;
    static constexpr int kDefaultMaxTokens = 8192;

    const LlmSettingsValues& values() const { return _values; }
    const LlmProviderPreset& preset() const;

    const QString& providerId() const { return _values.provider; }
    const QString& endpoint() const { return _values.endpoint; }
    const QString& apiKey() const { return _values.apiKey; }
    const QString& model() const { return _values.model; }
    double temperature() const { return _values.temperature; }
    int maxTokens() const { return _values.maxTokens; }
    const QString& customModelName() const { return _customModelName; }
    bool customModelAllowed() const { return _customModelAllowed; }

    // The models the chosen provider offers.
    QStringList availableModels() const;
    // The name field stands in for the model list: custom names are allowed, or there is no list.
    bool showsModelNameField() const;
    // What the model list shows: the model when the list has it, else the list's first.
    QString listedModel() const;
    // The model a save sends: the name field's text while it is shown, else the model.
    QString effectiveModel() const;

    // Takes the provider and applies its preset: its endpoint replaces the field's text, and its
    // default model becomes the model unless custom names are allowed.
    void chooseProvider(const QString& id);
    void chooseModel(const QString& model) { _values.model = model; }
    void setEndpoint(const QString& text) { _values.endpoint = text; }
    void setApiKey(const QString& text) { _values.apiKey = text; }
    void setCustomModelName(const QString& text) { _customModelName = text; }
    // Forbidding custom names again selects the list's first model and empties the name field.
    void setCustomModelAllowed(bool allowed);
    // The text read as a number, or the default when it names none.
    void setTemperatureText(const QString& text);
    void setMaxTokensText(const QString& text);

    // Takes the user's stored settings; the preset fills an empty endpoint and an empty model.
    // The name field and the custom-name switch are kept.
    void load(const UserSession& user);

    // The first reason the form cannot be saved, in the order the learner reads the fields, or none.
    std::optional<QString> validationError() const;
    // The settings a save sends.
    LlmSettingsValues toSave() const;

private:
    LlmSettingsValues _values;
    QString _customModelName;
    bool _customModelAllowed = false;
};

} // namespace kestrine
