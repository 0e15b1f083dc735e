/*
 * Lays out the reader of one chapter and feeds it chapters. The constructor fixes the markdown
 * options once and wires the parts: the slice builder reports the text it appended to the picture
 * places, and the image store reports arriving pictures to the same object. Each showChapter()
 * call then resets the picture places and the reading place, begins a fresh render on the same
 * document and hands it to the builder. Paging is only signalled to the owner; the widget keeps no
 * index of its own.
 */
#include "features/books/presentation/book_chapter_view.h"

#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_typography.h"
#include "core/platform/platform_providers.h"
#include "core/providers/provider_container.h"
#include "features/books/presentation/book_chapter_images.h"
#include "features/books/presentation/book_image_object.h"
#include "features/books/presentation/book_reader_style.h"
#include "shared/markdown/markdown_object_places.h"
#include "shared/markdown/markdown_reading_place.h"
#include "shared/markdown/markdown_slice_builder.h"
#include "shared/markdown/markdown_sliced_render.h"
#include "shared/markdown/markdown_view.h"
#include "shared/widgets/icon_button.h"
#include "shared/widgets/linear_progress_bar.h"
#include "shared/widgets/styled_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QTextFrame>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace kestrine {

namespace {

namespace style = book_reader_style;

const QString kChapterEmpty = QStringLiteral("（本章暂无正文）");

MarkdownTextLook bookHeadingLook(double size, QFont::Weight weight, double above, double below)
{
    return { .pixelSize = size,
        .weight = weight,
        .lineHeight = style::kHeadingLineHeight,
        .spaceAbove = above,
        .spaceBelow = below };
}

MarkdownOptions bookChapterOptions(BookChapterImages* images)
{
    MarkdownOptions options;
    // Plain markdown: "$5 … $10" stays text and code stays as written.
    options.math = false;
    options.highlightCode = false;
    options.style.font.setPixelSize(int(style::kParagraphSize));
    MarkdownSheet sheet;
    sheet.paragraph = { .pixelSize = style::kParagraphSize,
        .lineHeight = style::kParagraphLineHeight,
        .spaceBelow = style::kParagraphBelow };
    // The numbers are the pixel size and the space above and below; they shrink together, from 24
    // with 20 and 12 down to 16 with 12 and 6.
    sheet.headings[0] = bookHeadingLook(24, QFont::Bold, 20, 12);
    sheet.headings[1] = bookHeadingLook(20, QFont::Bold, 18, 10);
    sheet.headings[2] = bookHeadingLook(18, QFont::DemiBold, 14, 8);
    sheet.headings[3] = bookHeadingLook(16, QFont::DemiBold, 12, 6);
    sheet.quote = MarkdownQuoteLook { .text = { .pixelSize = style::kQuoteSize,
                                          .italic = true,
                                          .color = QColor::fromRgba(style::kQuoteText),
                                          .lineHeight = style::kQuoteLineHeight },
        .rule = QColor::fromRgba(style::kQuoteRule),
        .ruleWidth = style::kQuoteRuleWidth,
        .paddingLeft = style::kQuotePaddingLeft,
        .spaceBelow = style::kQuoteBelow };
    options.style.sheet = sheet;
    // The callback lives on inside the options, so it holds the store weakly and falls back to the
    // alt text once the store is gone.
    QPointer<BookChapterImages> store = images;
    options.images = [store](const MarkdownImageRequest& request) {
        if (!store) {
            return MarkdownImage::message(request.alt);
        }
        // Asked now, so the picture loads while the rest of the chapter is laid out.
        store->picture(request.source);
        // The text carries only an object with the address. BookImageObject asks the store again
        // when it measures and draws, so the picture may arrive after the text is built.
        return MarkdownImage::object(BookImageObject::format(request.source));
    };
    return options;
}

} // namespace

BookChapterView::BookChapterView(ProviderContainer* container, BookChapterImages* images, QWidget* parent)
    : QWidget(parent)
    , _container(container)
{
    setObjectName(QStringLiteral("bookChapterView"));
    const ColorScheme& scheme = ColorScheme::light();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _progress = new LinearProgressBar(
        AppColors::color(scheme.primary), AppColors::color(scheme.surfaceContainerHighest), this);
    column->addWidget(_progress);

    // Links are opened here (web addresses only), not by the view's own launcher.
    _text = new MarkdownView(nullptr, this);
    _text->setObjectName(QStringLiteral("bookChapterText"));
    _options = bookChapterOptions(images);
    _text->setOptions(_options);
    // The handler has to be on the document before a chapter is built, since picture objects get
    // their size and drawing from it.
    BookImageObject::registerOn(_text->document(), images);
    connect(_text, &QTextBrowser::anchorClicked, this, &BookChapterView::openLink);
    _builder = new MarkdownSliceBuilder(_text);
    _pictures = new MarkdownObjectPlaces(
        _text->document(), BookImageObject::kObjectType, BookImageObject::kAddressProperty, this);
    // Connected before any chapter starts, so that the first slice is noted as well.
    connect(_builder, &MarkdownSliceBuilder::built, _pictures, &MarkdownObjectPlaces::note);
    // All pictures that arrive in one event-loop turn cost one layout of their lines.
    connect(images, &BookChapterImages::changed, _pictures, &MarkdownObjectPlaces::changed);
    _place = new MarkdownReadingPlace(_text);
    column->addWidget(_text, 1);

    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 4, 0, 4);
    _previous = iconButton(style::kIconPrevious, QString(), this);
    _previous->setObjectName(QStringLiteral("bookChapterPrevious"));
    _next = iconButton(style::kIconNext, QString(), this);
    _next->setObjectName(QStringLiteral("bookChapterNext"));
    _position = styledLabel(QString(), AppTypography::Role::BodyMedium, scheme.onSurface, this);
    _position->setObjectName(QStringLiteral("bookChapterPosition"));
    // Spread evenly: equal space before, between and after the three.
    row->addStretch(1);
    row->addWidget(_previous);
    row->addStretch(1);
    row->addWidget(_position);
    row->addStretch(1);
    row->addWidget(_next);
    row->addStretch(1);
    column->addLayout(row);
    connect(_previous, &QToolButton::clicked, this, &BookChapterView::previousRequested);
    connect(_next, &QToolButton::clicked, this, &BookChapterView::nextRequested);
}

// Replaces the shown chapter. `index` counts from 0 but is shown from 1, and a chapter without
// text gets a placeholder line.
void BookChapterView::showChapter(const PublicBookChapter& chapter, int index, int count)
{
    // For index 2 of 4 the bar stands at 3 / 4 = 0.75; a count of 0 gives 0 instead of a division
    // by zero.
    _progress->setValue(count > 0 ? double(index + 1) / count : 0.0);
    _position->setText(QStringLiteral("%1 / %2").arg(index + 1).arg(count));
    // With a single chapter, index 0 of 1 fails both tests and both buttons are off.
    _previous->setEnabled(index >= 1);
    _next->setEnabled(index < count - 1);

    // Both hold places in the old chapter's text, so they are emptied before the new text takes
    // over the document.
    _pictures->clear();
    _place->forget();
    // A copy, because the render takes the options over and `_options` is needed again for the
    // next chapter.
    MarkdownOptions options = _options;
    // An unset ratio is filled in per chapter, as the window may have moved to a screen of another
    // density since the last one.
    if (options.style.devicePixelRatio <= 0) {
        options.style.devicePixelRatio = _text->devicePixelRatioF();
    }
    auto render = std::make_unique<MarkdownSlicedRender>(
        std::move(options), chapter.content.isEmpty() ? kChapterEmpty : chapter.content);
    QTextDocument* document = _text->document();
    render->begin(*document);
    QTextFrame* root = document->rootFrame();
    // The margins go on between begin() and start(), so the first slices are laid out at their
    // final width.
    QTextFrameFormat margins = root->frameFormat();
    margins.setLeftMargin(style::kTextSide);
    margins.setRightMargin(style::kTextSide);
    margins.setTopMargin(style::kTextTopBottom);
    margins.setBottomMargin(style::kTextTopBottom);
    root->setFrameFormat(margins);
    _builder->start(std::move(render));
    // The bar may still stand where the last chapter was left. It goes to the top before
    // remember() records the place to hold.
    _text->verticalScrollBar()->setValue(0);
    _place->remember();
}

QString BookChapterView::positionText() const
{
    return _position->text();
}

void BookChapterView::setPagingVisible(bool visible)
{
    // The three parts are hidden one by one, because a layout itself cannot be hidden; the
    // progress bar stays.
    for (QWidget* part :
        { static_cast<QWidget*>(_previous), static_cast<QWidget*>(_position), static_cast<QWidget*>(_next) }) {
        part->setVisible(visible);
    }
}

// Opens http and https links that name a host and drops the rest, such as a "mailto:" link or a
// relative one.
void BookChapterView::openLink(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty() || !_container) {
        return;
    }
    if (const std::shared_ptr<platform::UrlLauncher> launcher = _container->read(urlLauncherProvider)) {
        // The launcher's answer does not matter here; the task runs to its end on its own.
        [[maybe_unused]] auto opening = launcher->open(url);
    }
}

} // namespace kestrine
