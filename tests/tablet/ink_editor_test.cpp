// The ink editor: pointer and tablet input, the movement threshold, painted widths, the eraser,
// undo, stylus only, saving with its preview, loading and leaving.
#include "app/app_router.h"
#include "app/vellumix_app.h"
#include "core/async/completion.h"
#include "core/navigation/locations.h"
#include "core/persistence/persistence_providers.h"
#include "core/providers/clock_provider.h"
#include "features/study/study_providers.h"
#include "features/tablet/presentation/ink_editor.h"
#include "features/tablet/presentation/ink_painter.h"
#include "features/tablet/tablet_providers.h"
#include "platform/ending_without_asking.h"
#include "shared/widgets/alert_dialog.h"
#include "shared/widgets/overlay_host.h"
#include "shared/widgets/page_app_bar.h"
#include "support/ending_mark.h"
#include "support/utf8.h"
#include "tablet/tablet_fixture.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabletEvent>
#include <QToolButton>

#include <gtest/gtest.h>

namespace kestrine::test {
namespace {

// A stylus with a pressure range, and its eraser end.
QPointingDevice& inkStylus(bool eraser = false)
{
    // Both devices are static because tablet events hold a pointer to their device, and a stroke's
    // press, moves and release should name the same one. They share the Stylus device type and
    // differ in pointer type, which is how the eraser end can be told from the tip.
    static QPointingDevice pen(s("pen"), 4101, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Pen,
        QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 2);
    static QPointingDevice rubber(s("rubber"), 4102, QInputDevice::DeviceType::Stylus,
        QPointingDevice::PointerType::Eraser, QInputDevice::Capability::Position | QInputDevice::Capability::Pressure,
        1, 2);
    return eraser ? rubber : pen;
}

// Drives a real editor inside a full app: events are sent straight to the canvas at positions
// given as fractions of the drawing area, and results are read from the editor's state, its
// painted picture or the stored notes.
class InkEditorTest : public TabletTest {
protected:
    InkEditorTest() { data.addDocument(s("doc"), s("nb"), 7, s("the quick brown fox")); }
    // The app goes first, while `pushed` is still alive; by member order alone `pushed` would be
    // destroyed before the harness.
    ~InkEditorTest() override { harness.reset(); }

    // Opens the editor over the notebook's page, which sits over the page at `under` when one is given.
    void open(
        std::optional<InkNote> existing = std::nullopt, QSize size = QSize(1280, 800), const QString& under = QString())
    {
        // The app gets the fixture's own database, storage and clock, so a test can prepare notes
        // before opening and read what the editor saved afterwards, even once the app is gone. The
        // study remote is a null pointer.
        harness = std::make_unique<AppHarness>(
            std::vector<ProviderOverride> { appDatabaseProvider.overrideWithValue(data.db), data.storage.override(),
                clockProvider.overrideWithValue(std::shared_ptr<Clock>(data.clock)),
                studyRemoteProvider.overrideWith(
                    [](Ref&, const LearnerKey&) { return std::shared_ptr<StudyRemote>(); }),
                fixedSession(signedInSession()) },
            size);
        harness->settle();
        showNotebookPage(*harness, under);
        // The task finishes when the editor is popped and then holds the pop's result. Tests that
        // check how the editor was left move it out and await it, which can be done once per open.
        pushed.emplace(harness->router().pushView(inkEditorPage(s("doc"), s("quick"), 4, std::move(existing))));
        // An existing note's strokes are loaded after the page appears, so finding the editor is
        // not enough; input sent earlier could meet a canvas that is still loading.
        ASSERT_TRUE(waitUntil([this] { return editor() && !editor()->isLoading(); }));
        harness->settle();
    }
    InkEditor* editor() { return harness->app().findChild<InkEditor*>(); }
    InkCanvas* canvas() { return editor()->canvas(); }
    QPointF at(double x, double y)
    {
        // Fractions are taken of the drawing area, not of the whole widget, so (0.5, 0.5) is the
        // middle of the paper at any window size.
        const QRectF box = canvas()->canvasRect();
        return QPointF(box.left() + x * box.width(), box.top() + y * box.height());
    }
    void mouse(QEvent::Type type, double x, double y)
    {
        // Follows Qt's convention: a move names no button of its own but lists the held one, and a
        // release names the button but no longer lists it as held.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        const QPointF local = at(x, y);
        QMouseEvent event(type, local, local, canvas()->mapToGlobal(local), button, buttons, Qt::NoModifier);
        // sendEvent delivers before it returns, so the editor's state can be checked on the next
        // line without waiting.
        QCoreApplication::sendEvent(canvas(), &event);
    }
    void pen(QEvent::Type type, double x, double y, double pressure, bool eraser = false)
    {
        const QPointF local = at(x, y);
        const Qt::MouseButtons buttons = type == QEvent::TabletRelease ? Qt::NoButton : Qt::LeftButton;
        QTabletEvent event(type, &inkStylus(eraser), local, canvas()->mapToGlobal(local), pressure, 0, 0, 0, 0, 0,
            Qt::NoModifier, Qt::LeftButton, buttons);
        QCoreApplication::sendEvent(canvas(), &event);
    }
    // A mouse stroke through the given points.
    void drag(std::initializer_list<std::pair<double, double>> points)
    {
        // Needs at least one point. A single point sends a press and a release with no move
        // between, which draws a dot; the release repeats the last point's position.
        auto it = points.begin();
        mouse(QEvent::MouseButtonPress, it->first, it->second);
        for (++it; it != points.end(); ++it) {
            mouse(QEvent::MouseMove, it->first, it->second);
        }
        mouse(QEvent::MouseButtonRelease, std::prev(points.end())->first, std::prev(points.end())->second);
    }
    // The painted thickness, in logical pixels, of the ink crossing the column at fraction `x`.
    double thicknessAt(double x)
    {
        // Adds up how far each pixel of one column has gone from the paper's green towards 0x3B:
        // bare paper counts 0, full ink 1, and a half-covered edge pixel 0.5, so antialiased edges
        // are measured in fractions. This holds just for ink whose green is 0x3B, so measure
        // strokes drawn in the editor's initial colour.
        const QImage& picture = canvas()->picture();
        const int column = int(x * picture.width());
        const QColor paper = QColor::fromRgba(InkPainter::kPaper);
        double coverage = 0;
        for (int row = 0; row < picture.height(); ++row) {
            const QColor pixel = picture.pixelColor(column, row);
            coverage += double(paper.green() - pixel.green()) / double(paper.green() - 0x3B);
        }
        // The picture is in device pixels; at a ratio of 2, a sum of 22 is a thickness of 11.
        return coverage / picture.devicePixelRatio();
    }
    void saveShot(const char* name)
    {
        const QByteArray folder = qgetenv("KESTRINE_SHOT_DIR");
        if (!folder.isEmpty()) {
            harness->settle();
            harness->app().window()->grab().save(QString::fromLocal8Bit(folder) + QLatin1Char('/') + s(name));
        }
    }

    std::unique_ptr<AppHarness> harness;
    std::optional<QCoro::Task<std::optional<std::any>>> pushed;
};

TEST_F(InkEditorTest, MouseMovesBelowTheThresholdAddNoPoint)
{
    open();
    mouse(QEvent::MouseButtonPress, 0.5, 0.5);
    // 0.0004 + 0.0004 from the last kept point: too little; the next step reaches 0.0012.
    mouse(QEvent::MouseMove, 0.5004, 0.5004);
    EXPECT_EQ(editor()->state().pointCount(), 1);
    mouse(QEvent::MouseMove, 0.5006, 0.5006);
    EXPECT_EQ(editor()->state().pointCount(), 2);
    // The distance now counts from the point kept at 0.5006: 0.0004 is dropped, and the next move,
    // 0.0014 away from that same point, is kept.
    mouse(QEvent::MouseMove, 0.5010, 0.5006);
    EXPECT_EQ(editor()->state().pointCount(), 2);
    mouse(QEvent::MouseMove, 0.5020, 0.5006);
    EXPECT_EQ(editor()->state().pointCount(), 3);
    mouse(QEvent::MouseButtonRelease, 0.5020, 0.5006);
    ASSERT_EQ(editor()->state().strokes().size(), 1u);
    // A mouse reports no pressure, so its points are stored with the middle value 0.5.
    EXPECT_DOUBLE_EQ(editor()->state().strokes()[0]->points[0].pressure, 0.5);
    EXPECT_TRUE(editor()->isDirty());
}

TEST_F(InkEditorTest, PaintedWidthFollowsTheDeviceAndPressure)
{
    open();
    editor()->setStrokeWidth(10);
    const double canvasWidth = canvas()->canvasRect().width();
    struct Case {
        const char* name;
        std::optional<double> pressure;
        // Expected thickness relative to the nominal width. The three cases fit 0.6 + pressure,
        // with the mouse counted as 0.5, hence 1.1.
        double factor;
    };
    for (const Case& c :
        { Case { "mouse", std::nullopt, 1.1 }, Case { "pressure 0", 0.0, 0.6 }, Case { "pressure 1", 1.0, 1.6 } }) {
        SCOPED_TRACE(c.name);
        if (c.pressure) {
            pen(QEvent::TabletPress, 0.2, 0.5, *c.pressure);
            pen(QEvent::TabletMove, 0.8, 0.5, *c.pressure);
            pen(QEvent::TabletRelease, 0.8, 0.5, *c.pressure);
        } else {
            drag({ { 0.2, 0.5 }, { 0.8, 0.5 } });
        }
        // A stroke width is in thousandths of the canvas width. On a canvas 1000 pixels wide,
        // width 10 gives 11 pixels for the mouse, 6 at pressure 0 and 16 at pressure 1.
        EXPECT_NEAR(thicknessAt(0.5), 10 * canvasWidth / 1000 * c.factor, 0.75);
        // Each case draws across the same column, so the previous stroke must be gone before the
        // next one is measured.
        editor()->undoButton()->click();
        EXPECT_TRUE(editor()->state().strokes().empty());
    }
}

TEST_F(InkEditorTest, IncrementalPaintingEqualsAFullRedraw)
{
    open();
    editor()->setColor(InkEditor::kPalette[1]);
    pen(QEvent::TabletPress, 0.1, 0.1, 0.2);
    // Pressure climbs from 0.025 to 1 while the line zigzags, so segments of different widths meet
    // at sharp corners, where painting piece by piece could most easily differ from painting the
    // stroke whole.
    for (int i = 1; i <= 40; ++i) {
        pen(QEvent::TabletMove, 0.1 + i * 0.02, 0.1 + (i % 7) * 0.05, i / 40.0);
    }
    pen(QEvent::TabletRelease, 0.9, 0.3, 1.0);
    // `picture()` returns a reference to the canvas's own image, so a copy is taken before the
    // redraw. The comparison is exact, pixel for pixel.
    const QImage incremental = canvas()->picture().copy();
    canvas()->redraw();
    EXPECT_EQ(incremental, canvas()->picture());
}

TEST_F(InkEditorTest, EraserTakesStrokesWithinItsHitDistance)
{
    struct Case {
        double distance;
        bool erased;
    };
    // Works on the drawing state alone, without an editor. For a one-point stroke of width 3 the
    // limit lies between the two cases: 0.024 away still hits, 0.025 misses.
    for (const Case& c : { Case { 0.024, true }, Case { 0.025, false } }) {
        InkDrawingState state;
        state.pushUndo();
        state.beginStroke(InkPoint { 0.5, 0.5, 0.5 }, 1, 3);
        EXPECT_EQ(state.erase(InkPoint { 0.5 + c.distance, 0.5, 0.5 }), c.erased) << c.distance;
        EXPECT_EQ(state.strokes().empty(), c.erased) << c.distance;
    }
}

TEST_F(InkEditorTest, EraserModeAndTheStylusEraserEndRemoveWholeStrokes)
{
    open();
    drag({ { 0.2, 0.2 }, { 0.3, 0.2 }, { 0.4, 0.2 } });
    drag({ { 0.2, 0.6 }, { 0.3, 0.6 } });
    // The touch is 0.01 below the second stroke's point at (0.3, 0.6) and 0.41 from the first
    // stroke, so one stroke goes, and it goes whole. Eraser mode is still off here; the device's
    // pointer type alone makes this an erasing touch.
    pen(QEvent::TabletPress, 0.3, 0.61, 0.5, true);
    pen(QEvent::TabletRelease, 0.3, 0.61, 0.5, true);
    ASSERT_EQ(editor()->state().strokes().size(), 1u);
    editor()->eraserChip()->click();
    // The press lands far from any ink and removes nothing. The move then comes within 0.01 of the
    // stroke's last point, which shows that erasing also happens along a drag.
    mouse(QEvent::MouseButtonPress, 0.1, 0.9);
    mouse(QEvent::MouseMove, 0.4, 0.21);
    mouse(QEvent::MouseButtonRelease, 0.4, 0.21);
    EXPECT_TRUE(editor()->state().strokes().empty());
}

TEST_F(InkEditorTest, UndoStepsBackFiftyTimesAndANewStrokeClearsRedo)
{
    open();
    // One more stroke than the undo history holds. The dots run from x = 0.01 to 0.96, all inside
    // the canvas.
    for (int i = 0; i < 51; ++i) {
        drag({ { 0.01 + i * 0.019, 0.5 } });
    }
    EXPECT_EQ(editor()->state().strokes().size(), 51u);
    int undone = 0;
    while (editor()->undoButton()->isEnabled()) {
        editor()->undoButton()->click();
        ++undone;
    }
    // The oldest step has fallen out of the history, so the first dot can no longer be undone.
    EXPECT_EQ(undone, 50);
    EXPECT_EQ(editor()->state().strokes().size(), 1u);
    editor()->redoButton()->click();
    EXPECT_EQ(editor()->state().strokes().size(), 2u);
    // One of the 50 undone steps was redone, so 49 are still waiting here; the new dot must drop
    // them all.
    drag({ { 0.5, 0.9 } });
    EXPECT_FALSE(editor()->redoButton()->isEnabled());
}

TEST_F(InkEditorTest, StylusOnlyIgnoresTheMouse)
{
    open();
    drag({ { 0.2, 0.2 }, { 0.4, 0.4 } });
    editor()->stylusOnlyChip()->click();
    // With the eraser on, a mouse drag along the existing stroke would remove it if the mouse were
    // still heard, so the unchanged count covers erasing as well as drawing.
    editor()->eraserChip()->click();
    drag({ { 0.2, 0.2 }, { 0.4, 0.4 } });
    EXPECT_EQ(editor()->state().strokes().size(), 1u);
    editor()->eraserChip()->click();
    pen(QEvent::TabletPress, 0.6, 0.6, 0.7);
    // The mouse neither ends nor extends the stylus's stroke.
    mouse(QEvent::MouseButtonRelease, 0.6, 0.6);
    pen(QEvent::TabletMove, 0.7, 0.6, 0.7);
    pen(QEvent::TabletRelease, 0.7, 0.6, 0.7);
    ASSERT_EQ(editor()->state().strokes().size(), 2u);
    // The press and the move give two points; the release at the move's position adds none.
    EXPECT_EQ(editor()->state().strokes()[1]->points.size(), 2u);
}

TEST_F(InkEditorTest, SaveStoresTheDrawingAndAPreviewAtOneAndAHalfTimesTheCanvas)
{
    open();
    editor()->setColor(InkEditor::kPalette[2]);
    drag({ { 0.2, 0.2 }, { 0.5, 0.4 }, { 0.7, 0.3 } });
    // Read before saving, because a successful save pops the editor and its canvas goes with it.
    const QSizeF logical = canvas()->canvasRect().size();
    // Connected before the click, so the signal is counted even if it comes during the click.
    QSignalSpy ended(editor(), &InkEditor::saveEnded);
    editor()->saveButton()->click();
    ASSERT_TRUE(waitUntil([&ended] { return ended.count() == 1; }));
    EXPECT_TRUE(ended.at(0).at(0).toBool());
    const std::optional<std::any> answer = await(std::move(*pushed));
    EXPECT_EQ(resultAs<bool>(answer), true);
    const std::vector<InkNote> notes = inkRows();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].quote, s("quick"));
    const InkDrawing stored = InkDrawing::decode(await(repo->readAsset(notes[0].vectorKey)));
    ASSERT_EQ(stored.strokes.size(), 1u);
    EXPECT_EQ(stored.strokes[0].color, qint64(InkEditor::kPalette[2]));
    EXPECT_EQ(stored.strokes[0].points.size(), 3u);
    const QImage preview = QImage::fromData(await(repo->readAsset(notes[0].previewKey)), "PNG");
    // Each side is rounded up on its own: a logical width of 801 gives 1201.5 and so 1202 pixels.
    EXPECT_EQ(preview.size(), QSize(int(std::ceil(logical.width() * 1.5)), int(std::ceil(logical.height() * 1.5))));
}

TEST_F(InkEditorTest, LeavingWithUnsavedStrokesAsksFirst)
{
    open();
    editor()->setColor(InkEditor::kPalette[1]);
    // Choosing a colour is not a change to the drawing; a stroke is what makes leaving ask.
    EXPECT_FALSE(editor()->isDirty());
    drag({ { 0.2, 0.2 }, { 0.3, 0.3 } });
    OverlayHost* overlays = harness->app().findChild<OverlayHost*>();
    editor()->appBar()->backButton()->click();
    ASSERT_TRUE(waitUntil([overlays] { return overlays->modalCount() == 1; }));
    auto* dialog = qobject_cast<AlertDialog*>(overlays->topModalContent());
    ASSERT_NE(dialog, nullptr);
    saveShot("ink_editor_leave.png");
    dialog->button(0)->click(); // 继续书写
    harness->settle();
    ASSERT_NE(editor(), nullptr);
    // Staying closes the dialog and leaves the drawing as it was, so the next back has to ask
    // again.
    EXPECT_EQ(editor()->state().strokes().size(), 1u);
    editor()->appBar()->backButton()->click();
    ASSERT_TRUE(waitUntil([overlays] { return overlays->modalCount() == 1; }));
    qobject_cast<AlertDialog*>(overlays->topModalContent())->button(1)->click(); // 放弃
    const std::optional<std::any> answer = await(std::move(*pushed));
    // Discarding pops without a result, whereas a save pops with true.
    EXPECT_FALSE(answer.has_value());
    EXPECT_TRUE(inkRows().empty());
}

// The session ends the program with unsaved strokes: nobody will answer the question, so the
// strokes are saved as the save button would, and the window closes.
TEST_F(InkEditorTest, AnEndingWithoutAskingSavesTheStrokesAndClosesTheWindow)
{
    const EndingMarkCleared mark;
    open();
    drag({ { 0.2, 0.2 }, { 0.5, 0.4 }, { 0.7, 0.3 } });
    platform::markEndingWithoutAsking();
    harness->app().window()->close();
    // The close may be held back until the strokes are stored, so the window is waited for rather
    // than checked at once.
    ASSERT_TRUE(waitUntil([this] { return !harness->app().window()->isVisible(); }));
    EXPECT_EQ(harness->app().findChild<OverlayHost*>()->modalCount(), 0);
    const std::vector<InkNote> notes = inkRows();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(InkDrawing::decode(await(repo->readAsset(notes[0].vectorKey))).strokes.size(), 1u);
}

// The window, and the editor with it, go while the end waits for the strokes' save: the save still
// stores them, and nothing of the editor is touched once it has gone.
TEST_F(InkEditorTest, AWindowThatGoesWhileTheEndWaitsForTheSaveKeepsTheStrokes)
{
    const EndingMarkCleared mark;
    open();
    drag({ { 0.2, 0.2 }, { 0.5, 0.4 } });
    Completion<> release;
    // This transaction stays open until `release` completes, which makes the editor's save wait
    // behind it. The lambda is a named local because a coroutine lambda reads its captures from
    // the closure object while it runs; that object must outlive the transaction.
    auto holding = [&release](Executor&) -> QCoro::Task<> { co_await release; };
    auto held = data.db->transaction(holding);
    platform::markEndingWithoutAsking();
    harness->app().window()->close();
    // Lets the close get as far as the waiting save before the window is destroyed under it.
    harness->settle();
    harness.reset();

    release.complete();
    await(std::move(held));
    // The editor and its signals are gone, so the stored row is the one thing left to wait for.
    ASSERT_TRUE(waitUntil([this] { return inkRows().size() == 1u; }));
}

// With nothing to keep, the keep routine ends at once, inside the window's close: the window
// still closes.
TEST_F(InkEditorTest, AnEndingWithoutAskingClosesTheWindowWhenNothingIsToBeKept)
{
    const EndingMarkCleared mark;
    open();
    platform::markEndingWithoutAsking();
    harness->app().window()->close();
    ASSERT_TRUE(waitUntil([this] { return !harness->app().window()->isVisible(); }));
    EXPECT_TRUE(inkRows().empty());
}

TEST_F(InkEditorTest, ABackBeforeTheSavesOwnPopPopsOnlyTheEditor)
{
    // A page below the notebook gives a second, mistaken pop somewhere to go: it would leave the
    // router at home instead of at the notebook.
    open(std::nullopt, QSize(1280, 800), locations::home());
    drag({ { 0.2, 0.2 }, { 0.3, 0.3 } });
    // The back comes once the note is saved, after the save has queued its pop.
    bool pressed = false;
    // The editor is also the connection's context, so the handler is dropped with it. The flag
    // limits the handler to one press.
    QObject::connect(editor(), &InkEditor::saveEnded, editor(), [this, &pressed](bool saved) {
        if (saved && !pressed) {
            pressed = true;
            editor()->appBar()->backButton()->click();
        }
    });
    editor()->saveButton()->click();
    await(std::move(*pushed));
    ASSERT_TRUE(waitUntil([this] { return editor() == nullptr; }));
    harness->settle();
    EXPECT_TRUE(pressed);
    EXPECT_EQ(harness->router().location(), locations::notebook(s("nb")).path());
    EXPECT_EQ(inkRows().size(), 1u);
}

TEST_F(InkEditorTest, AMissingVectorFileIsALoadErrorAndBackLeavesAtOnce)
{
    await(repo->saveInk(s("doc"), s("quick"), 4, drawing(), plainPicture(30, 20), std::nullopt));
    InkNote note = inkRows().at(0);
    // The note's row stays in the database while the file its vector key names is gone, so the
    // editor finds the note but cannot load its strokes.
    ASSERT_TRUE(QFile::remove(data.storage.documents() + s("/kestrine/assets/7/") + note.vectorKey));
    open(note);
    EXPECT_FALSE(editor()->loadErrorLabel()->isHidden());
    EXPECT_FALSE(editor()->saveButton()->isEnabled());
    // After a failed load the canvas takes no ink. Nothing becomes unsaved, so back leaves without
    // a question; a dialog here would keep the await below from finishing.
    drag({ { 0.2, 0.2 }, { 0.3, 0.3 } });
    EXPECT_TRUE(editor()->state().strokes().empty());
    editor()->appBar()->backButton()->click();
    EXPECT_FALSE(await(std::move(*pushed)).has_value());
}

TEST_F(InkEditorTest, AnExistingNoteOpensWithItsStrokesOnADesktopAndAPhone)
{
    await(repo->saveInk(s("doc"), s("quick"), 4, drawing(7), plainPicture(30, 20), std::nullopt));
    const InkNote note = inkRows().at(0);
    const struct {
        QSize size;
        const char* shot;
    } cases[] { { QSize(1280, 800), "ink_editor.png" }, { QSize(390, 844), "ink_editor-390.png" } };
    // Neither pass saves, so the second one opens the same stored strokes as the first.
    for (const auto& c : cases) {
        open(note, c.size);
        ASSERT_EQ(editor()->state().strokes().size(), drawing(7).strokes.size());
        EXPECT_TRUE(editor()->saveButton()->isEnabled());
        EXPECT_FALSE(editor()->isDirty());
        // The canvas keeps its 1000:650 shape inside the page at either size.
        const QRectF box = canvas()->canvasRect();
        EXPECT_NEAR(box.width() / box.height(), 1000.0 / 650.0, 0.01);
        EXPECT_LE(box.width(), c.size.width());
        editor()->setStrokeWidth(8);
        editor()->setColor(InkEditor::kPalette[1]);
        pen(QEvent::TabletPress, 0.1, 0.8, 0.9);
        pen(QEvent::TabletMove, 0.5, 0.9, 0.3);
        pen(QEvent::TabletMove, 0.9, 0.7, 0.6);
        pen(QEvent::TabletRelease, 0.9, 0.7, 0.6);
        editor()->setStrokeWidth(2);
        editor()->setColor(InkEditor::kPalette[2]);
        drag({ { 0.1, 0.2 }, { 0.4, 0.1 }, { 0.6, 0.3 } });
        // The new strokes are added to the loaded ones: one by stylus with changing pressure, one
        // by mouse.
        EXPECT_EQ(editor()->state().strokes().size(), drawing(7).strokes.size() + 2);
        saveShot(c.shot);
        // The app goes before the task that waits on its page, as in the destructor, and the next
        // pass starts with a fresh app.
        harness.reset();
        pushed.reset();
    }
}

} // namespace
} // namespace kestrine::test
