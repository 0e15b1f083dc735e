// The settings page's language-model section against the service stub: what the save sends, the
// checks before it, the presets through the drop-downs, unsaved edits across sections, and where
// the API key may and may not end up.
#include "profile_fixture.h"

#include "core/persistence/persistence_providers.h"
#include "core/persistence/tables/app_tables.h"
#include "core/storage/stores.h"
#include "features/auth/data/repositories/auth_repository_impl.h"
#include "features/settings/domain/llm_provider_preset.h"
#include "features/settings/presentation/english_level_section.h"
#include "features/settings/presentation/english_level_tile.h"
#include "features/settings/presentation/llm_settings_section.h"
#include "features/settings/presentation/profile_settings_section.h"
#include "features/settings/presentation/settings_message_card.h"
#include "features/settings/presentation/settings_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <mutex>

namespace kestrine::test {
namespace {

// QComboBox emits activated only for a user's choice, not for setCurrentIndex(), so the signal is
// sent by hand to reach slots that listen for it.
void chooseIn(QComboBox* box, const QString& text)
{
    const int index = box->findText(text);
    // A failed ASSERT returns from this helper only, and the calling test carries on. The check
    // still keeps index -1 from being set, which would clear the selection.
    ASSERT_GE(index, 0) << text.toStdString();
    box->setCurrentIndex(index);
    Q_EMIT box->activated(index);
}

// Reads the card inside the language-model section, not the page's own card. No value means that
// no message is shown.
std::optional<QString> llmError(SettingsPage* page)
{
    return page->llmSection()->errorCard()->message();
}

std::optional<QString> llmSuccess(SettingsPage* page)
{
    return page->llmSection()->successCard()->message();
}

TEST(LlmSettingsPageTest, TheSaveSendsEveryKeyInOrderWithItsNumberForm)
{
    struct Case {
        QString temperature;
        QString maxTokens;
        const char* body;
        QString temperatureShown;
    };
    // Each row shows a reading rule on its way into the request: 5 is sent as 5.0, an empty token
    // field as 8192, the unreadable abc as 0.7, and 0x20 as 32.
    const std::vector<Case> cases {
        { QStringLiteral("5"), QString(),
            R"({"provider":"deepseek","endpoint":"https://api.deepseek.com/v1","apiKey":"sk-stored-key-1234","model":"deepseek-chat","temperature":5.0,"maxTokens":8192})",
            QStringLiteral("5.0") },
        { QStringLiteral("abc"), QStringLiteral("100"),
            R"({"provider":"deepseek","endpoint":"https://api.deepseek.com/v1","apiKey":"sk-stored-key-1234","model":"deepseek-chat","temperature":0.7,"maxTokens":100})",
            QStringLiteral("0.7") },
        { QStringLiteral("1.25"), QStringLiteral("0x20"),
            R"({"provider":"deepseek","endpoint":"https://api.deepseek.com/v1","apiKey":"sk-stored-key-1234","model":"deepseek-chat","temperature":1.25,"maxTokens":32})",
            QStringLiteral("1.25") },
    };
    for (const Case& c : cases) {
        // A new fixture for each case starts with an empty request list, which the check for
        // exactly one request relies on.
        ProfileFixture f;
        SettingsPage* page = f.openSettings();
        ASSERT_NE(page, nullptr);
        LlmSettingsSection* llm = page->llmSection();
        EXPECT_EQ(llm->temperatureField()->text(), QStringLiteral("0.7"));
        EXPECT_EQ(llm->maxTokensField()->text(), QStringLiteral("8192"));
        typeInto(llm->temperatureField(), c.temperature);
        typeInto(llm->maxTokensField(), c.maxTokens);
        ASSERT_TRUE(f.clickAndWait(page, llm->saveButton()));
        const auto puts = f.stub.requestsTo("/api/user/llm-settings");
        ASSERT_EQ(puts.size(), 1u) << c.body;
        // The body is compared as text and not as parsed JSON, because parsing would hide both the
        // order of the keys and the difference between 5 and 5.0.
        EXPECT_EQ(puts[0].body, c.body);
        EXPECT_EQ(llmSuccess(page), QStringLiteral("LLM 设置已更新"));
        EXPECT_FALSE(page->successCard()->message()) << "the page's own messages are separate";
        // The section shows what the reloaded session holds, in plain number form.
        EXPECT_EQ(llm->temperatureField()->text(), c.temperatureShown);
    }
}

TEST(LlmSettingsPageTest, TheFirstFailingFieldIsReportedAndNothingIsSent)
{
    struct Case {
        const char* name;
        std::function<void(LlmSettingsSection*)> edit;
        QString error;
    };
    // Several rows break two fields at once, and the expected text belongs to the one checked
    // first. In the first row both the endpoint and the key are bad, and only the endpoint is
    // reported.
    const std::vector<Case> cases {
        { "endpoint of spaces and no key",
            [](LlmSettingsSection* s) {
                typeInto(s->endpointField(), QStringLiteral("   "));
                typeInto(s->apiKeyField(), QString());
            },
            QStringLiteral("请填写 API Endpoint 接口地址") },
        { "key of spaces and zero tokens",
            [](LlmSettingsSection* s) {
                typeInto(s->apiKeyField(), QStringLiteral("  "));
                typeInto(s->maxTokensField(), QStringLiteral("0"));
            },
            QStringLiteral("请填写 API Key") },
        { "custom model name empty",
            [](LlmSettingsSection* s) {
                // Ticking the box brings up an empty name field. The model then counts as missing
                // although the list still has one selected, and this is reported before the bad
                // token count.
                s->customModelBox()->click();
                typeInto(s->maxTokensField(), QStringLiteral("-1"));
            },
            QStringLiteral("请选择或输入模型名称") },
        { "tokens below one", [](LlmSettingsSection* s) { typeInto(s->maxTokensField(), QStringLiteral("-1")); },
            QStringLiteral("Max Tokens 必须大于 0") },
        { "an infinite temperature",
            [](LlmSettingsSection* s) { typeInto(s->temperatureField(), QStringLiteral("Infinity")); },
            QStringLiteral("Temperature 必须是有效的数字") },
        { "not a number", [](LlmSettingsSection* s) { typeInto(s->temperatureField(), QStringLiteral("nan")); },
            QStringLiteral("Temperature 必须是有效的数字") },
    };
    // One fixture serves all the cases, so the check after the loop covers every one of them: not
    // a single refused save may have reached the service.
    ProfileFixture f;
    for (const Case& c : cases) {
        // A fresh page for each case.
        SettingsPage* page = f.openSettings();
        ASSERT_NE(page, nullptr) << c.name;
        c.edit(page->llmSection());
        ASSERT_TRUE(f.clickAndWait(page, page->llmSection()->saveButton())) << c.name;
        EXPECT_EQ(llmError(page), c.error) << c.name;
        // The message belongs to the section's card; the page's own card has to stay empty.
        EXPECT_FALSE(page->errorCard()->message()) << c.name;
    }
    EXPECT_TRUE(f.stub.requestsTo("/api/user/llm-settings").empty());
}

TEST(LlmSettingsPageTest, ThePresetsApplyThroughTheDropDowns)
{
    ProfileFixture f;
    SettingsPage* page = f.openSettings();
    ASSERT_NE(page, nullptr);
    LlmSettingsSection* llm = page->llmSection();
    EXPECT_EQ(llm->apiKeyField()->echoMode(), QLineEdit::Password);
    // displayText() is what the field paints, so it must hold one bullet (U+2022) for each
    // character of the key.
    EXPECT_EQ(llm->apiKeyField()->displayText(), QString(llm->apiKeyField()->text().size(), QChar(0x2022)))
        << "the key shows only as dots, also right after loading";

    chooseIn(llm->providerBox(), QStringLiteral("通义千问"));
    EXPECT_EQ(llm->endpointField()->text(), llmProviderPreset(QStringLiteral("qwen")).endpoint);
    EXPECT_EQ(llm->modelBox()->currentText(), QStringLiteral("qwen-turbo"));
    // isVisibleTo() asks whether the widget would show if the page did, so the answer does not
    // depend on the page being on screen.
    EXPECT_TRUE(llm->modelBox()->isVisibleTo(page));
    // This pick must not leak into the custom provider. The save further down has to report a
    // missing model name and not fall back to qwen-long.
    chooseIn(llm->modelBox(), QStringLiteral("qwen-long"));

    chooseIn(llm->providerBox(), QStringLiteral("自定义服务商"));
    EXPECT_TRUE(llm->endpointField()->text().isEmpty());
    EXPECT_TRUE(llm->modelNameField()->isVisibleTo(page));
    EXPECT_FALSE(llm->modelBox()->isVisibleTo(page));
    typeInto(llm->endpointField(), QStringLiteral("https://llm.example/v1"));
    ASSERT_TRUE(f.clickAndWait(page, llm->saveButton()));
    EXPECT_EQ(llmError(page), QStringLiteral("请选择或输入模型名称"));

    typeInto(llm->modelNameField(), QStringLiteral("my-model"));
    ASSERT_TRUE(f.clickAndWait(page, llm->saveButton()));
    const auto puts = f.stub.requestsTo("/api/user/llm-settings");
    // Two saves were clicked but only one request exists, as the first was stopped by the missing
    // name.
    ASSERT_EQ(puts.size(), 1u);
    EXPECT_EQ(puts[0].json()["provider"], "custom");
    EXPECT_EQ(puts[0].json()["model"], "my-model");
    EXPECT_EQ(puts[0].json()["apiKey"], "sk-stored-key-1234") << "the key stays through provider changes";

    // Unticking custom names for a provider with a list selects its first model.
    chooseIn(llm->providerBox(), QStringLiteral("讯飞星火"));
    // The first click ticks the box and opens the name field; the second one unticks it and drops
    // the typed spark-x.
    llm->customModelBox()->click();
    typeInto(llm->modelNameField(), QStringLiteral("spark-x"));
    llm->customModelBox()->click();
    EXPECT_EQ(llm->modelBox()->currentText(), QStringLiteral("generalv3.5"));
    EXPECT_TRUE(llm->modelNameField()->text().isEmpty());
}

TEST(LlmSettingsPageTest, AProfileSaveKeepsUnsavedLanguageModelEditsAndTheOtherWayRound)
{
    ProfileFixture f;
    SettingsPage* page = f.openSettings();
    ASSERT_NE(page, nullptr);
    LlmSettingsSection* llm = page->llmSection();
    typeInto(llm->endpointField(), QStringLiteral("https://mine.example/v1"));
    typeInto(llm->temperatureField(), QStringLiteral("1.5"));
    typeInto(page->profileSection()->nicknameField(), QStringLiteral("新名字"));
    ASSERT_TRUE(f.clickAndWait(page, page->profileSection()->saveButton()));
    EXPECT_EQ(page->successCard()->message(), QStringLiteral("资料已更新"));
    // The save reloads the session, and a plain refill from it would put the stored endpoint and
    // temperature back over these edits.
    EXPECT_EQ(llm->endpointField()->text(), QStringLiteral("https://mine.example/v1"));
    EXPECT_EQ(llm->temperatureField()->text(), QStringLiteral("1.5"));
    EXPECT_EQ(page->profileSection()->nicknameField()->text(), QStringLiteral("新名字"));

    // Now the other way round: unsaved nickname and level survive a language-model save.
    typeInto(page->profileSection()->nicknameField(), QStringLiteral("还没保存"));
    QTest::mouseClick(page->levelSection()->tile(6), Qt::LeftButton);
    ASSERT_TRUE(f.clickAndWait(page, llm->saveButton()));
    EXPECT_EQ(llmSuccess(page), QStringLiteral("LLM 设置已更新"));
    EXPECT_EQ(page->profileSection()->nicknameField()->text(), QStringLiteral("还没保存"));
    EXPECT_EQ(page->levelSection()->level(), 6);
    EXPECT_EQ(f.stub.requestsTo("/api/user/llm-settings").at(0).json()["endpoint"], "https://mine.example/v1");
    // Still the one request from the earlier profile save: saving the language model sends nothing
    // of the profile.
    EXPECT_EQ(f.stub.requestsTo("/api/user/profile").size(), 1u);
    // The session holds the last saved nickname, while the field shows the unsaved one.
    EXPECT_EQ(f.session().user->nickname, QStringLiteral("新名字"));

    // A section without edits is filled again from the reloaded session.
    Json user = f.service.user();
    // Changed in the service only, so the client learns of it at its next reload. The new values
    // differ from what the page shows, which makes a refill visible.
    user["nickname"] = "服务端改名";
    user["englishLevel"] = 1;
    f.service.setUser(user);
    // Putting the nickname and the level back to what the session holds ends the edit. A section
    // counts as edited by comparison with the session, not because someone once typed in it, so
    // both can be filled again after the save.
    typeInto(page->profileSection()->nicknameField(), QStringLiteral("新名字"));
    QTest::mouseClick(page->levelSection()->tile(4), Qt::LeftButton);
    ASSERT_TRUE(f.clickAndWait(page, llm->saveButton()));
    EXPECT_EQ(page->profileSection()->nicknameField()->text(), QStringLiteral("服务端改名"));
    EXPECT_EQ(page->levelSection()->level(), 1);
}

// Collects every message of the process, debug ones included.
class LogCapture final {
public:
    LogCapture()
    {
        // Set before the handler goes in, because handle() finds the object through this pointer
        // and drops messages while it is null.
        s_self = this;
        _previousFilter = QLoggingCategory::installFilter(&LogCapture::enableAll);
        _previousHandler = qInstallMessageHandler(&LogCapture::handle);
    }
    // Undoes the constructor in reverse. The handler goes first, so that later messages no longer
    // come here, and the pointer is cleared last.
    ~LogCapture()
    {
        qInstallMessageHandler(_previousHandler);
        QLoggingCategory::installFilter(_previousFilter);
        s_self = nullptr;
    }
    // Returns a copy made under the lock, as messages may arrive from other threads while a caller
    // reads.
    QStringList lines() const
    {
        std::lock_guard lock(_mutex);
        return _lines;
    }

private:
    // Qt calls this for each category, the existing ones included, and it overrides the rules that
    // usually keep debug output quiet. QtFatalMsg is not in the list because Qt does not let it be
    // changed.
    static void enableAll(QLoggingCategory* category)
    {
        for (QtMsgType type : { QtDebugMsg, QtInfoMsg, QtWarningMsg, QtCriticalMsg }) {
            category->setEnabled(type, true);
        }
    }
    // Messages are stored and not passed on to the previous handler, so they do not appear in the
    // test output while a capture is active. The category may be null and then becomes an empty
    // prefix.
    static void handle(QtMsgType, const QMessageLogContext& context, const QString& message)
    {
        if (s_self) {
            std::lock_guard lock(s_self->_mutex);
            s_self->_lines << QString::fromLatin1(context.category ? context.category : "") + QLatin1Char(' ')
                    + message;
        }
    }

    // Qt takes plain function pointers for the filter and the handler, so the object has to be
    // reached through a static. Only one capture can therefore be active at a time.
    static inline LogCapture* s_self = nullptr;
    // Mutable so that the const lines() can lock it.
    mutable std::mutex _mutex;
    QStringList _lines;
    QLoggingCategory::CategoryFilter _previousFilter = nullptr;
    QtMessageHandler _previousHandler = nullptr;
};

TEST(LlmSettingsPageTest, TheKeyLivesInTheSecureStoreAndNowhereElse)
{
    // Declared before the fixture so that it sees the messages of the fixture's start and outlives
    // the fixture.
    LogCapture logs;
    ProfileFixture f(ProfileFixture::Options { .realKeyring = true });
    // Without a real keyring the test still runs, and the note tells the reader which store its
    // result speaks for.
    if (!f.usesRealKeyring()) {
        std::cout << "[ NOTE     ] no session bus: the secure store is the in-memory one" << std::endl;
    }
    SettingsPage* page = f.openSettings();
    ASSERT_NE(page, nullptr);
    const QString stored = QStringLiteral("sk-stored-key-1234");
    const QString fresh = QStringLiteral("sk-fresh-secret-5678");
    // The loaded key reaches the field, so both the old and the new key have passed through the
    // client and both are searched for below.
    EXPECT_EQ(page->llmSection()->apiKeyField()->text(), stored);
    typeInto(page->llmSection()->apiKeyField(), fresh);
    ASSERT_TRUE(f.clickAndWait(page, page->llmSection()->saveButton()));
    ASSERT_EQ(llmSuccess(page), QStringLiteral("LLM 设置已更新"));
    EXPECT_EQ(page->llmSection()->apiKeyField()->text(), fresh);

    // In the secure store, under the user's entry.
    EXPECT_EQ(await(SecureKeys(f.secure).read(Stores::llmApiKey.of(7))), fresh);
    // Not in the users table, nor anywhere in the files under the storage root or the preferences.
    auto database = f.harness->container().read(appDatabaseProvider);
    const auto row = await(database->selectFirst<LocalUsersTable>({ .where = LocalUsersTable::id == qint64(7) }));
    ASSERT_TRUE(row);
    // The row must exist but its key column must be empty: the rest of the user is stored here,
    // the key is not.
    EXPECT_FALSE(row->llmApiKey);
    const QByteArray files = f.storedBytes();
    for (const QString& key : { stored, fresh }) {
        EXPECT_FALSE(files.contains(key.toUtf8())) << key.toStdString();
        // The same key as UTF-16 in the machine's byte order, two bytes a character, so the 20
        // characters of the fresh key make 40 bytes. A search for the UTF-8 form alone would miss
        // a string written straight from a QString's memory.
        EXPECT_FALSE(files.contains(QByteArray(reinterpret_cast<const char*>(key.utf16()), key.size() * 2)));
    }
    // Sent only in the settings request, to the service's own address.
    for (const StubRequest& request : f.stub.requests()) {
        const bool carries = request.body.find(fresh.toStdString()) != std::string::npos
            || request.target.find(fresh.toStdString()) != std::string::npos;
        // One comparison checks both directions: the settings PUT has to carry the key, and every
        // other request must not.
        EXPECT_EQ(carries, request.method == "PUT" && request.path == "/api/user/llm-settings") << request.path;
        // Headers are searched on all requests, the settings PUT included, since the key belongs
        // in its body alone.
        for (const auto& [name, value] : request.headers) {
            EXPECT_EQ(value.find(fresh.toStdString()), std::string::npos) << name;
        }
    }
    // And in no log line of the whole run, debug ones included.
    f.harness.reset();
    // Read after the harness is gone, so messages written during its shutdown are searched too.
    const QStringList lines = logs.lines();
    // Without this check an empty capture would let the loop below pass without having looked at
    // anything.
    EXPECT_FALSE(lines.isEmpty()) << "the capture saw the run's messages";
    for (const QString& line : lines) {
        EXPECT_FALSE(line.contains(stored) || line.contains(fresh)) << line.toStdString();
    }
}

} // namespace
} // namespace kestrine::test
