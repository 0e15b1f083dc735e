// The maths of image blocks and of the cropper, and the pieces of a note's preview.
#include "core/config/app_config.h"
#include "features/notes/domain/note_image_geometry.h"
#include "features/notes/domain/note_image_source.h"
#include "features/notes/domain/note_preview_nodes.h"

#include <gtest/gtest.h>

using namespace kestrine;

namespace {

// Edges are compared within 1e-9 because crops come out of divisions and rarely match bit for bit.
// The four checks don't stop at the first miss, so a failure shows all the wrong edges, each with
// the name of its case.
void expectCrop(const NoteImageCrop& crop, const NoteImageCrop& expected, const char* name)
{
    EXPECT_NEAR(crop.left, expected.left, 1e-9) << name;
    EXPECT_NEAR(crop.top, expected.top, 1e-9) << name;
    EXPECT_NEAR(crop.right, expected.right, 1e-9) << name;
    EXPECT_NEAR(crop.bottom, expected.bottom, 1e-9) << name;
}

// The scale is the box width divided by the crop's width in image pixels, and the box height is
// the crop's height in pixels times that scale. The offset moves the crop's top left corner to the
// box's origin.
TEST(NoteImageGeometryTest, CropBoxes)
{
    // The top half of a 400 × 300 image at width 200: a box of 200 × 75.
    const auto top = noteImageCropBox(200, QSizeF(400, 300), { 0, 0, 1, 0.5 });
    // The result is an optional, so the test must stop here before the lines below dereference it.
    ASSERT_TRUE(top);
    EXPECT_EQ(top->box, QSizeF(200, 75));
    // The crop keeps the full 400 pixels of width, so 200 / 400 = 0.5, and its 150 pixels of
    // height become 75.
    EXPECT_DOUBLE_EQ(top->scale, 0.5);
    EXPECT_EQ(top->imageOffset, QPointF(0, 0));
    // The middle quarter: 200 × 150 at twice the uncropped scale, the crop's corner at 0, 0.
    const auto middle = noteImageCropBox(200, QSizeF(400, 300), { 0.25, 0.25, 0.75, 0.75 });
    ASSERT_TRUE(middle);
    EXPECT_EQ(middle->box, QSizeF(200, 150));
    // The crop is 200 × 150 pixels and fills a width of 200, so the scale is 1.
    EXPECT_DOUBLE_EQ(middle->scale, 1.0);
    // The crop's corner lies at 0.25 × 400 = 100 and 0.25 × 300 = 75 in the scaled image, so the
    // image is drawn that far to the left and up.
    EXPECT_EQ(middle->imageOffset, QPointF(-100, -75));
    // Nothing to show: the picture goes uncropped.
    EXPECT_FALSE(noteImageCropBox(200, QSizeF(0, 300), { 0, 0, 1, 1 }));
    // Left equals right, so the crop has no width to divide by and the answer is empty, as for an
    // image without width.
    EXPECT_FALSE(noteImageCropBox(200, QSizeF(400, 300), { 0.5, 0, 0.5, 1 }));
}

// The shapes are told apart by probe points near the edges, chosen so that a neighbouring shape
// would give the other answer.
TEST(NoteImageGeometryTest, ClipShapes)
{
    const QSizeF box(200, 100);
    // An empty path stands for "no clipping", and the radius of 12 has no effect on it.
    EXPECT_TRUE(noteImageClipPath(NoteImageShape::Rectangle, 12, box).isEmpty());
    const QPainterPath capsule = noteImageClipPath(NoteImageShape::Capsule, 12, box);
    // A stadium: round ends on the short sides, straight top between them.
    EXPECT_TRUE(capsule.contains(QPointF(100, 1)));
    // The round ends have half the height as radius, 50, so the straight top runs from x = 50 to x
    // = 150 and this point sits where it begins.
    EXPECT_TRUE(capsule.contains(QPointF(50, 1)));
    // The left end's centre is (50, 50); this point is about 68 away from it, more than the radius
    // of 50.
    EXPECT_FALSE(capsule.contains(QPointF(2, 2)));
    const QPainterPath circle = noteImageClipPath(NoteImageShape::Circle, 12, box);
    EXPECT_TRUE(circle.contains(QPointF(100, 50)));
    // For the ellipse, (50 / 100)² + (45 / 50)² = 0.25 + 0.81 = 1.06, just above 1 and so outside.
    // The capsule would contain the same point.
    EXPECT_FALSE(circle.contains(QPointF(50, 5))); // an ellipse, not a stadium
    const QPainterPath diamond = noteImageClipPath(NoteImageShape::Diamond, 12, box);
    EXPECT_TRUE(diamond.contains(QPointF(100, 50)));
    // The diamond holds points whose distances from the centre, as shares of the half sides, add
    // up to at most 1. Here it is 80 / 100 + 40 / 50 = 1.6.
    EXPECT_FALSE(diamond.contains(QPointF(20, 10)));
    const QPainterPath rounded = noteImageClipPath(NoteImageShape::Rounded, 20, box);
    EXPECT_FALSE(rounded.contains(QPointF(1, 1)));
    // With a radius of 20 the corner ends at x = 20, so one step further the top edge is already
    // straight.
    EXPECT_TRUE(rounded.contains(QPointF(21, 1)));
    EXPECT_EQ(noteImageWidthPercent(0.5), 50);
    // The percentage is rounded, not cut off: 35.5 gives 36.
    EXPECT_EQ(noteImageWidthPercent(0.355), 36);
}

// The frame takes the full width unless its height would pass half the window's height. An aspect
// is width divided by height.
TEST(NoteImageGeometryTest, CropperFrame)
{
    // A width of 400 at aspect 2 needs a height of 200, below the limit of 500, so the width
    // stays.
    EXPECT_EQ(noteCropperFrameSize(400, 1000, 2), QSizeF(400, 200));
    // Too tall: half the window's height, the width following the aspect.
    EXPECT_EQ(noteCropperFrameSize(400, 600, 0.5), QSizeF(150, 300));
    // The aspect is measured in image pixels, not in fractions: half of 400 by all of 300.
    EXPECT_EQ(noteCropperStartAspect(QSizeF(400, 300), NoteImageCrop { 0, 0, 0.5, 1 }), 200.0 / 300.0);
    EXPECT_FALSE(noteCropperStartAspect(QSizeF(400, 300), std::nullopt));
    // A stored crop without width has no aspect, so it counts like no crop at all.
    EXPECT_FALSE(noteCropperStartAspect(QSizeF(400, 300), NoteImageCrop { 0.5, 0, 0.5, 1 }));
}

// At scale 1 the whole image fits inside the frame, centred, with empty bands where the aspects
// differ. The transform then scales and shifts that picture, and the crop is the part of the image
// that the frame still shows, cut to 0..1.
TEST(NoteImageGeometryTest, CropperComputesCrops)
{
    // In a 300 × 300 frame this image is 300 × 150 at scale 1, with bands of 75 above and below.
    // The bands lie outside the image, so they must not reach the crop.
    const QSizeF wide(800, 400);
    // "1:1" on a wide image, done at once: the whole image.
    const QSizeF square(300, 300);
    expectCrop(noteCropperComputeCrop(square, wide, {}), { 0, 0, 1, 1 }, "square at scale 1");
    // Zoomed until the picture covers the square frame (scale 2 about the centre): a square region.
    const NoteCropperTransform zoomed = noteCropperZoom({}, 2, QPointF(150, 150), square);
    // Scaling by 2 about the centre gives a 600 × 300 picture shifted by -150, so the frame shows
    // its columns 150 to 450, which is 0.25 to 0.75 of the width.
    const NoteImageCrop region = noteCropperComputeCrop(square, wide, zoomed);
    expectCrop(region, { 0.25, 0, 0.75, 1 }, "zoomed square");
    // Equal fractions would not be a square on this image; the sides have to match in pixels, 0.5
    // × 800 = 1 × 400.
    EXPECT_DOUBLE_EQ(region.width() * wide.width(), region.height() * wide.height());
    // A scale that is not positive: the whole image.
    expectCrop(noteCropperComputeCrop(square, wide, { 0, QPointF() }), { 0, 0, 1, 1 }, "no scale");
    // The scale stays within 1..6 and the frame stays covered.
    EXPECT_DOUBLE_EQ(noteCropperZoom({}, 100, QPointF(), square).scale, kNoteCropperMaxScale);
    EXPECT_DOUBLE_EQ(noteCropperZoom({}, 0.1, QPointF(), square).scale, kNoteCropperMinScale);
    // The pan alone would lead to (400, -1000). At scale 2 the content is 600 wide in a frame of
    // 300, so each shift is held between -300 and 0.
    EXPECT_EQ(noteCropperPan({ 2, QPointF(-100, -100) }, QPointF(500, -900), square).translation, QPointF(0, -300));
}

// Opening the cropper on a stored crop and finishing without a change must return the same crop,
// or each visit would move it a little.
TEST(NoteImageGeometryTest, CropperReopensOnAStoredCrop)
{
    const QSizeF image(800, 400);
    const NoteImageCrop stored { 0.1, 0.2, 0.5, 0.7 };
    // The stored crop covers 320 × 200 pixels, so the aspect is 1.6 and the optional has a value.
    const double aspect = *noteCropperStartAspect(image, stored);
    const QSizeF frame = noteCropperFrameSize(360, 2000, aspect);
    // The frame is 360 × 225 and the image fits it at 360 × 180. The crop's 0.4 of that width is
    // 144, so the start scale is 360 / 144 = 2.5, within the allowed 1..6.
    const NoteCropperTransform start = noteCropperStartTransform(frame, image, stored);
    expectCrop(noteCropperComputeCrop(frame, image, start), stored, "round trip");
    // Without a stored crop the cropper starts from the default transform, the same one the zoom
    // tests begin with.
    EXPECT_EQ(noteCropperStartTransform(frame, image, std::nullopt), NoteCropperTransform {});
}

// The kind is settled apart from the value: a path with a broken percent escape is still a path,
// but has no value. An attachment keeps just the last part of its path, so folders in front of the
// name are dropped.
TEST(NoteImageSourceTest, Classification)
{
    using Kind = NoteImageSourceRef::Kind;
    struct Case {
        const char* source;
        Kind kind;
        std::optional<QString> value;
    };
    const Case cases[] = {
        { "https://a.example/x.png", Kind::Web, QStringLiteral("https://a.example/x.png") },
        { "http://a.example/x.png", Kind::Web, QStringLiteral("http://a.example/x.png") },
        { "/uploads/a%20b.png", Kind::Path, QStringLiteral("/uploads/a b.png") },
        { "/bad%zz.png", Kind::Path, std::nullopt },
        { "file:///uploads/x.png", Kind::Path, QStringLiteral("/uploads/x.png") },
        { "file:///tmp/a%20b.png", Kind::Path, QStringLiteral("/tmp/a b.png") },
        { "images/sub/photo.png", Kind::Attachment, QStringLiteral("photo.png") },
        { "photo.png", Kind::Attachment, QStringLiteral("photo.png") },
        { "httpish.png", Kind::Attachment, QStringLiteral("httpish.png") },
    };
    for (const Case& c : cases) {
        const NoteImageSourceRef ref = classifyNoteImageSource(QString::fromUtf8(c.source));
        EXPECT_EQ(ref.kind, c.kind) << c.source;
        EXPECT_EQ(ref.value, c.value) << c.source;
    }
    // This check is looser than the classification above, which calls the same source an
    // attachment, so one can't replace the other.
    EXPECT_TRUE(noteImageSourceLooksWeb(QStringLiteral("httpish.png")));
}

// The address is built from the scheme, host and port of the API address; its own path, /api, is
// left out.
TEST(NoteImageSourceTest, UploadAddressesStayOnTheServiceOrigin)
{
    AppConfig config;
    config.apiBaseUrl = QUrl(QStringLiteral("https://api.example.com:8443/api"));
    EXPECT_EQ(noteImageUploadUrl(QStringLiteral("/uploads/a.png"), config),
        QStringLiteral("https://api.example.com:8443/uploads/a.png"));
    // A path outside the uploads folder has no address on the service.
    EXPECT_EQ(noteImageUploadUrl(QStringLiteral("/home/me/a.png"), config), std::nullopt);
    // The doubled slash stays behind the port, where it is part of the path and can't begin a new
    // host.
    EXPECT_EQ(noteImageUploadUrl(QStringLiteral("//evil.example/uploads/a.png"), config),
        QStringLiteral("https://api.example.com:8443//evil.example/uploads/a.png"));
    // A slash is put before the "@". Without it the configured host and port would read as user
    // information and the name after the sign as the host.
    EXPECT_EQ(noteImageUploadUrl(QStringLiteral("@evil.example/uploads/a.png"), config),
        QStringLiteral("https://api.example.com:8443/@evil.example/uploads/a.png"));
}

// Cuts the pieces down to tuples, which compare with == as a whole list.
std::vector<std::tuple<NotePreviewPiece::Kind, int, int>> piecesOf(const QString& text)
{
    std::vector<std::tuple<NotePreviewPiece::Kind, int, int>> out;
    for (const NotePreviewPiece& piece : notePreviewPieces(text)) {
        out.emplace_back(piece.kind, piece.start, piece.end);
    }
    return out;
}

TEST(NotePreviewPiecesTest, Walk)
{
    using K = NotePreviewPiece::Kind;
    // No blocks: one segment, even when empty.
    EXPECT_EQ(piecesOf(QStringLiteral("plain")), (std::vector<std::tuple<K, int, int>> { { K::Segment, 0, 5 } }));
    // Adjacent cards with blank text between them; an image inside a card is the card's.
    const QString text = QStringLiteral(":::card translation\nA\n:::\n\n:::card vocabulary\n![x](in.png)\n:::\n"
                                        "![y](out.png)\ntail");
    const auto pieces = notePreviewPieces(text);
    // Card, segment, card, segment, image, segment. The checks below index up to 5, so a wrong
    // count must stop the test.
    ASSERT_EQ(pieces.size(), 6u);
    EXPECT_EQ(pieces[0].kind, K::Card);
    EXPECT_EQ(pieces[0].cardIndex, 0);
    EXPECT_EQ(pieces[1].kind, K::Segment);
    // Two line breaks stand between the closing fence and the next card, but just one is left to
    // the segment.
    EXPECT_EQ(text.mid(pieces[1].start, pieces[1].end - pieces[1].start), QStringLiteral("\n"));
    EXPECT_EQ(pieces[2].kind, K::Card);
    EXPECT_EQ(pieces[2].cardIndex, 1);
    // The image line follows the card's last line directly, yet a segment still stands between the
    // two, so positions in the list stay regular.
    EXPECT_EQ(pieces[3].kind, K::Segment);
    EXPECT_EQ(pieces[4].kind, K::Image);
    EXPECT_EQ(pieces[4].image.src, QStringLiteral("out.png"));
    EXPECT_EQ(pieces[5].kind, K::Segment);
    // The last segment reaches the end of the text, so the tail is not lost.
    EXPECT_EQ(pieces[5].end, text.size());
}

// The word is trimmed, then looked up by exact case, and the first place that has it wins. An
// empty target means not found and leads to the index -1.
TEST(NotePreviewPiecesTest, WordToLocate)
{
    const QString text = QStringLiteral("intro\n\n![apple tree](a.png)\n\nAn apple a day.\n:::card t\napple\n:::");
    const auto pieces = notePreviewPieces(text);
    // The image's alt text comes first: the image carries the target.
    const int target = noteTargetPiece(text, pieces, noteLocateTarget(text, QStringLiteral("  apple ")));
    // The index is cast to size_t below, where -1 would become a huge position.
    ASSERT_GE(target, 0);
    EXPECT_EQ(pieces[size_t(target)].kind, NotePreviewPiece::Kind::Image);
    // The text has the word in small letters only, so the capital finds nothing.
    EXPECT_EQ(noteLocateTarget(text, QStringLiteral("Apple")), QString());
    EXPECT_EQ(noteLocateTarget(text, QStringLiteral("   ")), QString());
    EXPECT_EQ(noteTargetPiece(text, pieces, QString()), -1);
    // Matches inside longer words count too, which is why the plural's "s" ends up outside the
    // stars.
    EXPECT_EQ(emphasizeNoteWord(QStringLiteral("an apple, apples"), QStringLiteral("apple")),
        QStringLiteral("an **apple**, **apple**s"));
    EXPECT_EQ(emphasizeNoteWord(QStringLiteral("none"), QStringLiteral("apple")), QStringLiteral("none"));
}

} // namespace
