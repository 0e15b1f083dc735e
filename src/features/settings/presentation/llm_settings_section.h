#pragma once

#include "features/settings/domain/llm_settings_form.h"
#include "features/settings/presentation/settings_section_card.h"

#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace kestrine {

class SettingsMessageCard;

// The settings page's language-model section: provider, endpoint, API key, model, temperature and
// maximum tokens over the form that holds them, with its own message cards and save button.
class LlmSettingsSection final : public SettingsSectionCard {
    Q_OBJECT
public:
    explicit LlmSettingsSection(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(LlmSettingsSection)

    LlmSettingsForm& form() { return _form; }
    const LlmSettingsForm& form() const { return _form; }
    // Shows the form's values: the provider, the texts that differ, the model list or name field
    // and the numbers in their plain form.
    void refresh();
    void setMessages(const std::optional<QString>& success, const std::optional<QString>& error);
    void setSaving(bool saving);

    QComboBox* providerBox() const { return _provider; }
    QLineEdit* endpointField() const { return _endpoint; }
    QLineEdit* apiKeyField() const { return _apiKey; }
    QComboBox* modelBox() const { return _modelBox; }
    QLineEdit* modelNameField() const { return _modelName; }
    QCheckBox* customModelBox() const { return _customModel; }
    QLineEdit* temperatureField() const { return _temperature; }
    QLineEdit* maxTokensField() const { return _maxTokens; }
    QPushButton* saveButton() const { return _save; }
    SettingsMessageCard* successCard() const { return _success; }
    SettingsMessageCard* errorCard() const { return _error; }

Q_SIGNALS:
    void saveClicked();

private:
    void setupNote();
    void setupProviderAndKey();
    void setupModel();
    void setupNumbers();
    void chooseProvider(int index);
    void chooseModel(int index);
    void allowCustomModel(bool allowed);

    LlmSettingsForm _form;
    SettingsMessageCard* _success = nullptr;
    SettingsMessageCard* _error = nullptr;
    QComboBox* _provider = nullptr;
    QLineEdit* _endpoint = nullptr;
    QLineEdit* _apiKey = nullptr;
    QStackedWidget* _modelStack = nullptr;
    QComboBox* _modelBox = nullptr;
    QLineEdit* _modelName = nullptr;
    QCheckBox* _customModel = nullptr;
    QLineEdit* _temperature = nullptr;
    QLineEdit* _maxTokens = nullptr;
    QPushButton* _save = nullptr;
};

} // namespace kestrine
