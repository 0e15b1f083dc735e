#pragma once

#include <QScrollArea>

class QVBoxLayout;

namespace kestrine {

class EnglishLevelSection;
class LlmSettingsSection;
class PasswordSection;
class ProfileSettingsSection;
class SettingsMessageCard;

// The settings page's scrolling list for a signed-in learner: the page's message cards, then the
// sections 16 pixels apart, in one column at most 820 pixels wide, centred.
class SettingsContent final : public QScrollArea {
    Q_OBJECT
public:
    explicit SettingsContent(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(SettingsContent)

    SettingsMessageCard* successCard() const { return _success; }
    SettingsMessageCard* errorCard() const { return _error; }
    ProfileSettingsSection* profileSection() const { return _profile; }
    EnglishLevelSection* levelSection() const { return _level; }
    PasswordSection* passwordSection() const { return _password; }
    LlmSettingsSection* llmSection() const { return _llm; }
    QVBoxLayout* quickCaptureSlot() const { return _quickCaptureSlot; }

private:
    SettingsMessageCard* _success = nullptr;
    SettingsMessageCard* _error = nullptr;
    ProfileSettingsSection* _profile = nullptr;
    EnglishLevelSection* _level = nullptr;
    PasswordSection* _password = nullptr;
    LlmSettingsSection* _llm = nullptr;
    QVBoxLayout* _quickCaptureSlot = nullptr;
};

} // namespace kestrine
