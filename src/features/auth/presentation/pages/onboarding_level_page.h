#pragma once

#include "core/navigation/page_context.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <vector>

class QPushButton;

namespace kestrine {

class LevelCard;

// Asks a newly signed-in learner for an English reading level (L1 to L6, L3 preselected) and
// completes the onboarding with it; the router's redirect then moves on.
class OnboardingLevelPage final : public QWidget {
    Q_OBJECT
public:
    explicit OnboardingLevelPage(PageContext context, QWidget* parent = nullptr);
    ~OnboardingLevelPage() override;
    Q_DISABLE_COPY_MOVE(OnboardingLevelPage)

    int selectedLevel() const { return _selectedLevel; }
    void selectLevel(int level);
    bool isSaving() const { return _saving; }
    QPushButton* startButton() const { return _startButton; }
    LevelCard* levelCard(int level) const;

    QCoro::Task<> save();

private:
    void setupLayout();
    void setSaving(bool saving);
    void startSave();

    PageContext _context;
    int _selectedLevel = 3;
    bool _saving = false;
    std::vector<LevelCard*> _cards;
    QPushButton* _startButton = nullptr;
};

} // namespace kestrine
