#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace kestrine {

// A language-model provider the settings page offers: the id the service stores, the name shown,
// the address put into the endpoint field and the models offered.
struct LlmProviderPreset {
    QString id;
    QString name;
    QString endpoint;
    QString defaultModel;
    QStringList models;
};

// The six providers, in the order the page lists them; the last is the learner's own service.
const std::vector<LlmProviderPreset>& llmProviderPresets();

// The preset of `id`; the DeepSeek preset when no preset has that id.
const LlmProviderPreset& llmProviderPreset(const QString& id);

} // namespace kestrine
