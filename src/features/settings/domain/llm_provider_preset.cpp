/*
 * Keeps the language-model providers in one constant table and finds an entry by its id. Both
 * functions return references into that table, which lives until the program ends, so callers may
 * hold them without copying.
 */
#include "features/settings/domain/llm_provider_preset.h"

namespace kestrine {

const std::vector<LlmProviderPreset>& llmProviderPresets()
{
    // The order matters beyond display, since the first entry is also the fallback for unknown
    // ids. The custom entry has no endpoint, default model or list, and the settings form reads
    // these empty values as nothing to fill in.
    static const std::vector<LlmProviderPreset> presets {
        { QStringLiteral("deepseek"), QStringLiteral("DeepSeek"), QStringLiteral("https://api.deepseek.com/v1"),
            QStringLiteral("deepseek-chat"), { QStringLiteral("deepseek-chat"), QStringLiteral("deepseek-v4-pro") } },
        { QStringLiteral("qwen"), QStringLiteral("通义千问"),
            QStringLiteral("https://dashscope.aliyuncs.com/compatible-mode/v1"), QStringLiteral("qwen-turbo"),
            { QStringLiteral("qwen-turbo"), QStringLiteral("qwen-plus"), QStringLiteral("qwen-long") } },
        { QStringLiteral("glm"), QStringLiteral("智谱GLM"), QStringLiteral("https://open.bigmodel.cn/api/paas/v4"),
            QStringLiteral("glm-4-flash"), { QStringLiteral("glm-4-flash"), QStringLiteral("glm-4") } },
        { QStringLiteral("ernie"), QStringLiteral("文心一言"),
            QStringLiteral("https://qianfan.baidubce.com/v2/chat/completions"), QStringLiteral("ernie-speed"),
            { QStringLiteral("ernie-speed"), QStringLiteral("ernie-4.0") } },
        { QStringLiteral("spark"), QStringLiteral("讯飞星火"),
            QStringLiteral("https://spark-api-open.xf-yun.com/v1/chat/completions"), QStringLiteral("generalv3.5"),
            { QStringLiteral("generalv3.5"), QStringLiteral("4.0Ultra") } },
        { QStringLiteral("custom"), QStringLiteral("自定义服务商"), QString(), QString(), {} },
    };
    return presets;
}

const LlmProviderPreset& llmProviderPreset(const QString& id)
{
    for (const LlmProviderPreset& preset : llmProviderPresets()) {
        // The comparison is exact and case-sensitive: "qwen" finds its entry, while "Qwen" falls
        // through to the first.
        if (preset.id == id) {
            return preset;
        }
    }
    return llmProviderPresets().front();
}

} // namespace kestrine
