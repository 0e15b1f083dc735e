#pragma once

#include "app/app_router.h"
#include "app/vellumix_app.h"
#include "features/study/domain/quiz_models.h"
#include "features/study/domain/study_models.h"
#include "network/network_fixture.h"
#include "support/app_harness.h"
#include "support/call_watch.h"
#include "support/service_session.h"

#include <QWidget>

#include <memory>
#include <vector>

namespace kestrine::test {

// {"code": 200, "data": data}
Json quizOk(Json data = Json());

// A chapter of the document that was uploaded as the service's article `articleId`, or not.
ChapterInfo quizChapter(qint64 startOffset, std::optional<qint64> articleId);

// The root view offscreen signed in as a member, with the real client stack at a loopback stub of
// the service that refuses a request without the member's token (ServiceSession), the fake clock,
// and the chapters a test gives for every document.
class QuizScreenTest : public NetworkTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the root view (once) and shows `location` on it.
    void open(const QString& location);
    QWidget& window() { return harness->app(); }
    void settle() { harness->settle(); }

    // The first visible widget of a type (and object name), or null.
    template <class W> W* find(const QString& name = {})
    {
        for (W* widget : window().findChildren<W*>(name)) {
            if (widget->isVisible()) {
                return widget;
            }
        }
        return nullptr;
    }
    template <class W> QList<W*> findAll(const QString& name = {})
    {
        QList<W*> shown;
        for (W* widget : window().findChildren<W*>(name)) {
            if (widget->isVisible()) {
                shown << widget;
            }
        }
        return shown;
    }
    void click(QWidget* widget);
    // Writes a picture of the window to $KESTRINE_SCREENSHOT_DIR/<name>.png when that is set.
    void shoot(const QString& name);

    ServiceStub stub;
    std::unique_ptr<ServiceSession> service;
    // The calls of the shared client.
    std::shared_ptr<CallWatch> calls = std::make_shared<CallWatch>();
    std::unique_ptr<AppHarness> harness;
    // What the chapter list of any document delivers; nothing at all while unset.
    std::optional<std::vector<ChapterInfo>> chapters = std::vector<ChapterInfo> {};
};

} // namespace kestrine::test
