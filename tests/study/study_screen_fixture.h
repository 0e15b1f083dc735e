#pragma once

// The import, study and cards pages on the root view over a real database, signed in as a member
// whose notebook "nb" is, with the real client stack at the loopback stub of the service, which
// refuses a request without the member's token (ServiceSession), and the fake clock.
#include "study/study_fixture.h"

#include "support/fake_file_selector.h"
#include "support/service_session.h"
#include "support/utf8.h"

#include <QWidget>

#include <memory>

namespace kestrine::test {

class StudyScreenTest : public StudyTest {
protected:
    StudyScreenTest();
    void TearDown() override;

    // Starts the root view (once) and shows `location` on it.
    void open(const QString& location);
    QWidget& window();
    void settle();
    QString location();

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
    void click(QWidget* widget);
    // The text of the visible label with this object name ("" when none).
    QString labelText(const QString& name);
    // Writes a picture of the window to $KESTRINE_SCREENSHOT_DIR/<name>.png when that is set.
    void shoot(const QString& name);

    // A card of the member's document in notebook "nb".
    QString addCard(const QString& documentId, const QString& quote, const QString& answer, qint64 offset,
        const QString& kind, bool candidate);

    std::shared_ptr<FakeFileSelector> files = std::make_shared<FakeFileSelector>();
    std::unique_ptr<ServiceSession> service;
    std::unique_ptr<AppHarness> harness;
};

} // namespace kestrine::test
