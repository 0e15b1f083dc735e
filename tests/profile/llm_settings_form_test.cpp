// The language-model form's rules without widgets: presets, the model choice, the number fields
// and the order of the checks before a save.
#include "features/auth/domain/entities/user_session.h"
#include "features/settings/domain/llm_provider_preset.h"
#include "features/settings/domain/llm_settings_form.h"
#include "features/settings/domain/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kestrine {
namespace {

// Provider, endpoint, key and model are all set, so load() has no gap to fill and a later
// difference comes from the step under test.
UserSession storedUser()
{
    UserSession user;
    user.setId(7);
    user.llmProvider = QStringLiteral("deepseek");
    user.llmEndpoint = QStringLiteral("https://api.deepseek.com/v1");
    user.llmApiKey = QStringLiteral("sk-key");
    user.llmModel = QStringLiteral("deepseek-chat");
    return user;
}

TEST(LlmProviderPresets, SixProvidersInOrderAndTheDeepSeekPresetStandsInForUnknownIds)
{
    QStringList ids;
    for (const LlmProviderPreset& preset : llmProviderPresets()) {
        ids << preset.id;
        // The custom entry is left out because it has no endpoint. For the others the default
        // model must lead the list, so that taking the preset's default and taking the first
        // listed model give the same answer.
        if (preset.id != QStringLiteral("custom")) {
            EXPECT_TRUE(preset.endpoint.startsWith(QStringLiteral("https://"))) << preset.id.toStdString();
            EXPECT_EQ(preset.models.front(), preset.defaultModel);
        }
    }
    EXPECT_EQ(ids, QStringList({ "deepseek", "qwen", "glm", "ernie", "spark", "custom" }));
    EXPECT_EQ(llmProviderPreset(QStringLiteral("custom")).name, QStringLiteral("自定义服务商"));
    EXPECT_TRUE(llmProviderPreset(QStringLiteral("custom")).endpoint.isEmpty());
    // An id without a preset gets the DeepSeek one back, so callers need no branch for an unknown
    // provider, such as one stored in a user's settings.
    EXPECT_EQ(llmProviderPreset(QStringLiteral("openai")).id, QStringLiteral("deepseek"));
    EXPECT_EQ(
        llmProviderPreset(QStringLiteral("qwen")).models, QStringList({ "qwen-turbo", "qwen-plus", "qwen-long" }));
}

TEST(LlmSettingsForm, ChoosingAProviderAppliesItsPreset)
{
    LlmSettingsForm form;
    form.load(storedUser());
    // A choice of provider overwrites the endpoint and the model together, so that a model of the
    // old provider is not sent to the new address. The key is left alone.
    form.chooseProvider(QStringLiteral("qwen"));
    EXPECT_EQ(form.endpoint(), llmProviderPreset(QStringLiteral("qwen")).endpoint);
    EXPECT_EQ(form.model(), QStringLiteral("qwen-turbo"));
    EXPECT_EQ(form.apiKey(), QStringLiteral("sk-key")) << "the key stays with another provider";

    // With custom names allowed the model is left as it was.
    form.setCustomModelAllowed(true);
    form.setCustomModelName(QStringLiteral("qwen-max-latest"));
    form.chooseProvider(QStringLiteral("glm"));
    // The form keeps the listed choice and the typed name apart. Here model() still holds a qwen
    // name although the provider is glm, which does no harm while custom names are allowed,
    // because effectiveModel() then takes the typed name.
    EXPECT_EQ(form.model(), QStringLiteral("qwen-turbo"));
    EXPECT_EQ(form.effectiveModel(), QStringLiteral("qwen-max-latest"));

    // The custom provider empties the endpoint, keeps the model and shows the name field.
    LlmSettingsForm custom;
    custom.load(storedUser());
    custom.chooseProvider(QStringLiteral("custom"));
    EXPECT_TRUE(custom.endpoint().isEmpty());
    EXPECT_EQ(custom.model(), QStringLiteral("deepseek-chat"));
    EXPECT_TRUE(custom.showsModelNameField());
    // While the name field shows, only its text counts. An empty field gives an empty model and
    // does not fall back to the deepseek-chat that model() still holds, and this is what lets
    // validation report a missing name.
    EXPECT_EQ(custom.effectiveModel(), QString());
    custom.setCustomModelName(QStringLiteral("my-model"));
    EXPECT_EQ(custom.toSave().model, QStringLiteral("my-model"));
}

TEST(LlmSettingsForm, ForbiddingCustomNamesSelectsTheFirstModelAndEmptiesTheName)
{
    LlmSettingsForm form;
    form.load(storedUser());
    form.chooseProvider(QStringLiteral("spark"));
    form.setCustomModelAllowed(true);
    form.setCustomModelName(QStringLiteral("4.0Ultra-preview"));
    form.chooseModel(QStringLiteral("4.0Ultra"));
    form.setCustomModelAllowed(false);
    // The pick made from the list just before is not kept: 4.0Ultra gives way to generalv3.5, the
    // first model of the chosen provider. The typed name is dropped as well, so ticking the box
    // again would start with an empty field.
    EXPECT_EQ(form.model(), QStringLiteral("generalv3.5"));
    EXPECT_TRUE(form.customModelName().isEmpty());
    EXPECT_FALSE(form.showsModelNameField());
}

TEST(LlmSettingsForm, AStoredModelOutsideTheListIsShownAsTheFirstButSavedUnchanged)
{
    UserSession user = storedUser();
    user.llmModel = QStringLiteral("deepseek-reasoner-old");
    LlmSettingsForm form;
    form.load(user);
    // The two answers differ on purpose. A drop-down can only show a name from its list, while
    // toSave() keeps the stored one, so loading and saving without an edit does not change the
    // user's model.
    EXPECT_EQ(form.listedModel(), QStringLiteral("deepseek-chat"));
    EXPECT_EQ(form.toSave().model, QStringLiteral("deepseek-reasoner-old"));
}

TEST(LlmSettingsForm, LoadingFillsGapsFromThePreset)
{
    struct Case {
        const char* provider;
        // A missing value and an empty string both count as gaps: the openai row leaves the model
        // out, the glm row stores an empty one, and both end with their preset's default.
        std::optional<QString> endpoint;
        std::optional<QString> model;
        QString expectedEndpoint;
        QString expectedModel;
    };
    const QString deepseek = llmProviderPreset(QStringLiteral("deepseek")).endpoint;
    // The custom row has no preset address to fall back on, so its endpoint stays empty, yet its
    // model still becomes deepseek-chat. In the qwen row both values are stored and neither is
    // replaced.
    const std::vector<Case> cases {
        // An id no preset has: the DeepSeek preset fills an empty endpoint.
        { "openai", std::nullopt, std::nullopt, deepseek, QStringLiteral("deepseek-chat") },
        { "glm", std::nullopt, QStringLiteral(""), llmProviderPreset(QStringLiteral("glm")).endpoint,
            QStringLiteral("glm-4-flash") },
        { "custom", std::nullopt, std::nullopt, QString(), QStringLiteral("deepseek-chat") },
        { "qwen", QStringLiteral("https://proxy.example/v1"), QStringLiteral("qwen-plus"),
            QStringLiteral("https://proxy.example/v1"), QStringLiteral("qwen-plus") },
    };
    for (const Case& c : cases) {
        UserSession user;
        user.llmProvider = QString::fromLatin1(c.provider);
        user.llmEndpoint = c.endpoint;
        user.llmModel = c.model;
        LlmSettingsForm form;
        // Set before load(), so finding it unchanged afterwards proves that loading does not touch
        // it.
        form.setCustomModelName(QStringLiteral("kept"));
        form.load(user);
        EXPECT_EQ(form.endpoint(), c.expectedEndpoint) << c.provider;
        EXPECT_EQ(form.model(), c.expectedModel) << c.provider;
        EXPECT_EQ(form.customModelName(), QStringLiteral("kept")) << "the name field is not loaded";
    }
    LlmSettingsForm unknown;
    UserSession user;
    user.llmProvider = QStringLiteral("openai");
    unknown.load(user);
    // The fallback covers the model list too, so the drop-down is not empty for an unknown
    // provider.
    EXPECT_EQ(unknown.availableModels(), llmProviderPreset(QStringLiteral("deepseek")).models);
}

TEST(LlmSettingsForm, TheFirstFailingCheckIsReported)
{
    // A row's error is the one message expected, and nullopt means the form may be saved.
    struct Case {
        const char* name;
        QString endpoint;
        QString key;
        const char* provider;
        QString maxTokens;
        QString temperature;
        std::optional<QString> error;
    };
    const QString endpointMissing = QStringLiteral("请填写 API Endpoint 接口地址");
    const QString keyMissing = QStringLiteral("请填写 API Key");
    const QString modelMissing = QStringLiteral("请选择或输入模型名称");
    const QString tokensBad = QStringLiteral("Max Tokens 必须大于 0");
    const QString notFinite = QStringLiteral("Temperature 必须是有效的数字");
    const QString url = QStringLiteral("https://x.example/v1");
    // The first rows carry several faults at once and lose the leading one step by step, which
    // pins the order: endpoint, key, model, tokens, temperature. The custom provider supplies the
    // missing model name; the rows for later checks switch to deepseek, which has a default model.
    // The last row shows that an empty token text passes.
    const std::vector<Case> cases {
        { "everything missing", QStringLiteral("  "), QString(), "custom", QStringLiteral("0"), QStringLiteral("nan"),
            endpointMissing },
        { "key of spaces", url, QStringLiteral("   "), "custom", QStringLiteral("0"), QStringLiteral("nan"),
            keyMissing },
        { "no model name", url, QStringLiteral("k"), "custom", QStringLiteral("0"), QStringLiteral("nan"),
            modelMissing },
        { "zero tokens", url, QStringLiteral("k"), "deepseek", QStringLiteral("0"), QStringLiteral("nan"), tokensBad },
        { "negative tokens", url, QStringLiteral("k"), "deepseek", QStringLiteral("-1"), QStringLiteral("1"),
            tokensBad },
        { "nan", url, QStringLiteral("k"), "deepseek", QStringLiteral("10"), QStringLiteral("NaN"), notFinite },
        { "inf", url, QStringLiteral("k"), "deepseek", QStringLiteral("10"), QStringLiteral("inf"), notFinite },
        { "overflow", url, QStringLiteral("k"), "deepseek", QStringLiteral("10"), QStringLiteral("1e999"), notFinite },
        { "no range on temperature", url, QStringLiteral("k"), "deepseek", QStringLiteral("10"), QStringLiteral("-3"),
            std::nullopt },
        { "surrounding spaces pass", QStringLiteral(" ") + url, QStringLiteral(" k "), "deepseek", QStringLiteral(""),
            QStringLiteral("5"), std::nullopt },
    };
    for (const Case& c : cases) {
        LlmSettingsForm form;
        // This has to come before setEndpoint(). Choosing a provider replaces the endpoint, so in
        // the other order the case's own address would be lost.
        form.chooseProvider(QString::fromLatin1(c.provider));
        form.setEndpoint(c.endpoint);
        form.setApiKey(c.key);
        form.setMaxTokensText(c.maxTokens);
        form.setTemperatureText(c.temperature);
        EXPECT_EQ(form.validationError(), c.error) << c.name;
    }
}

TEST(NumberText, ReadsRealsAndIntegersAsTheServiceClientsDo)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct RealCase {
        const char* text;
        std::optional<double> value;
    };
    // Overflow and underflow still give a value: 1e999 reads as infinity and 1e-999 as 0.0. The
    // form therefore needs its own check for finite numbers, and that check is what turns 1e999
    // down. Hex, a decimal comma and an exponent without digits give no value.
    for (const RealCase& c : std::vector<RealCase> { { "5", 5.0 }, { " 0.25 ", 0.25 }, { "1.", 1.0 }, { ".5", 0.5 },
             { "-2e3", -2000.0 }, { "+1", 1.0 }, { "Infinity", inf }, { "-inf", -inf }, { "1e999", inf },
             { "1e-999", 0.0 }, { "", std::nullopt }, { "abc", std::nullopt }, { "1,5", std::nullopt },
             { "0x10", std::nullopt }, { "1e", std::nullopt } }) {
        EXPECT_EQ(number_text::parseReal(QString::fromLatin1(c.text)), c.value) << c.text;
    }
    // NaN is tested apart from the table because it does not compare equal to itself, so EXPECT_EQ
    // would fail even on a right answer.
    EXPECT_TRUE(std::isnan(*number_text::parseReal(QStringLiteral("NaN"))));

    struct IntCase {
        const char* text;
        std::optional<int> value;
    };
    // Unlike the reals, integers may be written in hex, so 0x10 gives 16. The value 2147483648 is
    // one past the largest 32-bit int and gives no value instead of wrapping round. Trailing
    // letters make the whole text invalid, not just its end.
    for (const IntCase& c :
        std::vector<IntCase> { { "8192", 8192 }, { " -1 ", -1 }, { "+4", 4 }, { "0x10", 16 }, { "1.5", std::nullopt },
            { "", std::nullopt }, { "2147483648", std::nullopt }, { "12abc", std::nullopt } }) {
        EXPECT_EQ(number_text::parseInteger(QString::fromLatin1(c.text)), c.value) << c.text;
    }
}

TEST(NumberText, WritesRealsInTheirPlainForm)
{
    struct Case {
        double value;
        const char* text;
    };
    // A whole number keeps a .0 so that it still reads as a real. Exponents begin at 1e21 on the
    // large side, with 1e20 written out in full, and at 1e-7 on the small side, with 0.000001
    // still plain. The sum 0.1 + 0.2 shows that no digit needed to read the same double back is
    // rounded away.
    for (const Case& c : std::vector<Case> { { 1.0, "1.0" }, { 0.7, "0.7" }, { 5.0, "5.0" }, { -0.5, "-0.5" },
             { 100.0, "100.0" }, { 1e21, "1e+21" }, { 1.5e21, "1.5e+21" }, { 1e20, "100000000000000000000.0" },
             { 1e-7, "1e-7" }, { 0.000001, "0.000001" }, { 0.1 + 0.2, "0.30000000000000004" }, { 0.0, "0.0" } }) {
        EXPECT_EQ(number_text::formatReal(c.value), QString::fromLatin1(c.text)) << c.text;
    }
    // The word matches what parseReal() accepts, so an infinite value can be written and read
    // again.
    EXPECT_EQ(number_text::formatReal(std::numeric_limits<double>::infinity()), QStringLiteral("Infinity"));
}

} // namespace
} // namespace kestrine
