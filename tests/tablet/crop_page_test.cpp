// The crop page: turning, the range sliders and their labels, finishing and going back.
#include "app/app_router.h"
#include "app/vellumix_app.h"
#include "features/tablet/presentation/crop_page.h"
#include "features/tablet/presentation/crop_range_slider.h"
#include "support/app_harness.h"
#include "support/test_environment.h"
#include "support/utf8.h"
#include "tablet/tablet_fixture.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace kestrine::test {
namespace {

// Runs on its own beside the test: it pushes the crop page, sleeps until that page is popped, then
// stores the pop's result and sets `done`. A pop without a result leaves `answer` empty, so `done`
// is what tells "left with nothing" from "still open". Both pointers must stay valid until the
// pop.
QCoro::Task<> cropPageAwait(Navigator* navigator, QByteArray bytes, std::optional<std::any>* answer, bool* done)
{
    auto pushing = navigator->pushView(CropPage::builder(std::move(bytes)));
    *answer = co_await std::move(pushing);
    *done = true;
}

class CropPageTest : public ::testing::Test {
protected:
    void open(QByteArray bytes, QSize size = QSize(1280, 800))
    {
        harness = std::make_unique<AppHarness>(
            std::vector<ProviderOverride> { fixedSession(SessionSnapshot::local()) }, size);
        harness->settle();
        // The returned task is dropped on purpose; a QCoro task starts at the call and carries on
        // without it, writing into the fixture's fields.
        cropPageAwait(&harness->router(), std::move(bytes), &answer, &done);
        ASSERT_TRUE(waitUntil([this] { return page() != nullptr; }));
        harness->settle();
    }
    CropPage* page() { return harness->app().findChild<CropPage*>(); }
    void saveShot(const char* name)
    {
        // Without the environment variable this does nothing, so an ordinary run writes no
        // pictures.
        const QByteArray folder = qgetenv("KESTRINE_SHOT_DIR");
        if (!folder.isEmpty()) {
            harness->app().window()->grab().save(QString::fromLocal8Bit(folder) + QLatin1Char('/') + s(name));
        }
    }

    // Declared before the harness, so it is destroyed after the app that runs on it.
    TemporaryStorage storage;
    std::unique_ptr<AppHarness> harness;
    std::optional<std::any> answer;
    bool done = false;
};

TEST_F(CropPageTest, SlidersTurnsAndLabels)
{
    open(plainPicture(400, 300, Qt::darkCyan));
    CropPage* crop = page();
    EXPECT_EQ(crop->horizontalLabel()->text(), s("保留水平 0%～100%"));
    crop->requestHorizontal(0.2, 0.5);
    crop->requestVertical(0.125, 0.7);
    EXPECT_EQ(crop->horizontalLabel()->text(), s("保留水平 20%～50%"));
    // 0.125 is 12.5%, and the label rounds the half up to 13%.
    EXPECT_EQ(crop->verticalLabel()->text(), s("保留垂直 13%～70%"));
    // A range narrower than 0.03 is not taken; the slider stays.
    crop->requestHorizontal(0.2, 0.229);
    EXPECT_DOUBLE_EQ(crop->horizontalSlider()->end(), 0.5);
    EXPECT_EQ(crop->horizontalLabel()->text(), s("保留水平 20%～50%"));
    saveShot("crop-page-1280.png");
    // A turn resets both ranges; the mask follows the turn.
    crop->turnButton()->click();
    EXPECT_EQ(crop->quarterTurns(), 1);
    EXPECT_EQ(crop->horizontalLabel()->text(), s("保留水平 0%～100%"));
    EXPECT_EQ(crop->verticalLabel()->text(), s("保留垂直 0%～100%"));
    crop->requestHorizontal(0.2, 0.5);
    // After one turn the horizontal range runs up the unturned image: top = 1 - 0.5 = 0.5 and
    // bottom = 1 - 0.2 = 0.8.
    EXPECT_NEAR(crop->mask().top(), 0.5, 1e-12);
    EXPECT_NEAR(crop->mask().bottom(), 0.8, 1e-12);
}

TEST_F(CropPageTest, FinishingPopsWithThePng)
{
    open(plainPicture(400, 300, Qt::darkCyan));
    page()->requestHorizontal(0.5, 1);
    page()->finishButton()->click();
    ASSERT_TRUE(waitUntil([this] { return done; }));
    ASSERT_TRUE(answer.has_value());
    // The pointer form of any_cast gives null for another type instead of throwing, so a wrong
    // result fails the next assertion.
    const QByteArray* png = std::any_cast<QByteArray>(&*answer);
    ASSERT_TRUE(png);
    QImage image;
    image.loadFromData(*png, "PNG");
    // The right half of 400 pixels is 200; the untouched vertical range keeps all 300.
    EXPECT_EQ(image.size(), QSize(200, 300));
}

TEST_F(CropPageTest, AnUndecodablePictureShowsWhyAndKeepsThePage)
{
    open(QByteArray("not a picture"), QSize(390, 844));
    saveShot("crop-page-unsupported-390.png");
    page()->finishButton()->click();
    ASSERT_TRUE(waitUntil([this] { return !page()->isBusy() && page()->errorLabel()->isVisible(); }));
    EXPECT_EQ(page()->errorLabel()->text(), s("图片处理失败，请选择清晰的 JPG/PNG 图片"));
    EXPECT_FALSE(done);
    // The failed finish left the page open, so it takes this pop, which carries no result, to end
    // the wait.
    harness->router().pop();
    ASSERT_TRUE(waitUntil([this] { return done; }));
    EXPECT_FALSE(answer.has_value());
}

} // namespace
} // namespace kestrine::test
