/*
 * Checks the theme mainly by what Qt makes of it: glyphs found in fonts, pixels of rendered
 * images, rectangles of controls and translated texts. AppTheme::apply() changes the one
 * QApplication of the test process, and its effects outlast a test, so each test that depends on
 * them applies the light theme itself and does not count on the order of tests. Two tests stand
 * apart: one runs the proxy start-up against scripted answers, the other reads the source tree for
 * colours written as numbers.
 */
#include "app/app_theme.h"
#include "app/init_system_proxy.h"
#include "app/shell/nav_item.h"
#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_typography.h"
#include "core/network/system_proxy.h"
#include "platform/system_proxy.h"

#include "support/test_environment.h"
#include "support/wait.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileSystemModel>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QLabel>
#include <QPushButton>
#include <QRawFont>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTextLayout>
#include <QTranslator>

#include <gtest/gtest.h>

using namespace kestrine;

namespace {

TEST(AppTheme, DrawsEveryTabIconFromTheIconFonts)
{
    ASSERT_TRUE(MaterialIcons::ensureFontsLoaded());
    for (IconStyle style : { IconStyle::Filled, IconStyle::Outlined, IconStyle::Rounded }) {
        EXPECT_TRUE(QFontDatabase::hasFamily(MaterialIcons::family(style)))
            << MaterialIcons::family(style).toStdString();
    }
    for (const NavItem& item : shellNavItems()) {
        // Both icons of a tab are looked up in the font of their own style, as the selected one
        // may use another style. inFont() shows that the glyph exists, not that it is drawn; the
        // image below covers that.
        for (const MaterialIcon& glyph : { item.icon, item.selectedIcon }) {
            const QFontMetrics metrics(MaterialIcons::font(glyph.style, 24));
            EXPECT_TRUE(metrics.inFont(QChar(glyph.codePoint))) << item.label.toStdString();
        }
    }
    // Drawn, not an empty box: the glyph leaves ink in the icon's square.
    const QImage image
        = MaterialIcons::icon({ icons::kForum, IconStyle::Outlined }, Qt::black).pixmap(24, 24).toImage();
    // Counts the pixels that are not fully transparent. A blank pixmap gives 0 and fails the limit
    // of 40.
    int inked = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            inked += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
        }
    }
    EXPECT_GT(inked, 40);
}

TEST(AppTheme, TheChineseLabelsHaveAFont)
{
    const QFont font = AppTypography::defaultFont();
    // families() lists the names asked for, installed or not. The loop below shows that the
    // labels' characters really have glyphs.
    EXPECT_TRUE(font.families().contains("Noto Sans CJK SC"));
    EXPECT_TRUE(font.families().contains("Microsoft YaHei"));
    const QFontMetrics metrics(font);
    for (const NavItem& item : shellNavItems()) {
        for (QChar c : item.label) {
            EXPECT_TRUE(metrics.inFont(c)) << item.label.toStdString();
        }
    }
}

// Punctuation that English and Chinese share is drawn the Latin way in the interface's font: a CJK
// face would set it full width, as wide as a Chinese character ("Launchpad’ s"). Chinese still
// comes from the CJK face.
TEST(AppTheme, LatinTextTakesALatinFaceAndChineseTheCjkFace)
{
    const QFont font = AppTypography::font(AppTypography::Role::BodyLarge);
    // Gives the faces that really draw the text. A QFont names wishes, while the glyph runs of a
    // finished layout carry the raw font chosen for each stretch. The line must be created, since
    // a layout without lines has no glyph runs. A face used for several stretches is listed once.
    const auto familiesOf = [&font](const QString& text) {
        QTextLayout layout(text, font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        QStringList families;
        for (const QGlyphRun& run : layout.glyphRuns()) {
            families << run.rawFont().familyName();
        }
        families.removeDuplicates();
        return families;
    };
    const QStringList latin = familiesOf(QStringLiteral("Launchpad\u2019s \u201Cword\u201D \u2014 yes"));
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(latin.isEmpty());
    for (const QString& family : latin) {
        EXPECT_FALSE(family.contains(QStringLiteral("CJK"))) << family.toStdString();
    }
    const QStringList chinese = familiesOf(QStringLiteral("中文"));
    // A single family means that one face draws both characters, and it makes front() valid.
    ASSERT_EQ(chinese.size(), 1);
    EXPECT_TRUE(chinese.front().contains(QStringLiteral("CJK"))) << chinese.front().toStdString();

    const QFontMetricsF metrics(font);
    const qreal ideograph = metrics.horizontalAdvance(QStringLiteral("中"));
    // Measures the marks against a Chinese character, which fills a full square. A full-width mark
    // would reach the same advance; with an ideograph 16 wide, for example, the mark has to stay
    // under 12.
    for (const char16_t mark : { u'\u2019', u'\u201C', u'\u201D' }) {
        EXPECT_LT(metrics.horizontalAdvance(QString(QChar(mark))), ideograph * 0.75) << int(mark);
    }
}

// Qt's own texts (standard buttons, file pickers, a text field's menu) speak the interface's language.
TEST(AppTheme, TheToolkitsOwnTextsAreChinese)
{
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_NE(application, nullptr);
    AppTheme::light().apply(*application);
    AppTheme::light().apply(*application); // once is enough: a second call adds nothing
    // Built after apply(), so the standard buttons take their texts from the installed
    // translators.
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), QString::fromUtf8("取消"));
    EXPECT_EQ(buttons.button(QDialogButtonBox::Ok)->text(), QString::fromUtf8("确定"));
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Open"), QString::fromUtf8("打开"));
    // Two translators belong to the application in all, although apply() ran twice: a repeated
    // call must not install them again.
    EXPECT_EQ(application->findChildren<QTranslator*>().size(), 2);
}

// The interface's locale is Chinese whatever the process's (C.UTF-8, say): Qt's own texts and dates
// follow it, the file dialog's type column included (a text Qt's Chinese catalogue lacks).
TEST(AppTheme, TheToolkitFollowsTheInterfacesLocale)
{
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_NE(application, nullptr);
    AppTheme::light().apply(*application);
    // A default-constructed QLocale reflects the application's default locale, which is what Qt's
    // own widgets use.
    EXPECT_EQ(QLocale().name(), "zh_CN");
    EXPECT_EQ(QLocale().toString(QDate(2024, 12, 15), QLocale::ShortFormat), QString::fromUtf8("2024/12/15"));
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkdir(QStringLiteral("sub")));
    QFileSystemModel files;
    const QModelIndex top = files.setRootPath(root.path());
    // The model reads the folder in the background, so the row turns up later and needs a running
    // event loop. An index taken before that would be invalid.
    ASSERT_TRUE(kestrine::test::waitUntil([&] { return files.rowCount(top) == 1; }));
    // Column 2 is the model's type column. Its text is waited for as well, since details of an
    // entry can arrive after its row.
    const QModelIndex type = files.index(0, 2, top);
    EXPECT_TRUE(kestrine::test::waitUntil([&] { return files.data(type).toString() == QString::fromUtf8("文件夹"); }))
        << files.data(type).toString().toStdString();
}

TEST(AppTheme, AppliesTheLightThemeWhateverTheSystemSays)
{
    // The theme's own values are checked first, before it touches the application; after apply()
    // the same window colour has to show up in the application's palette.
    const AppTheme& theme = AppTheme::light();
    EXPECT_FALSE(theme.isDark());
    EXPECT_EQ(theme.palette().color(QPalette::Window), QColor(0xF9, 0xF7, 0xF0));
    EXPECT_EQ(theme.palette().color(QPalette::Base), QColor(Qt::white));
    EXPECT_EQ(theme.scheme().surface, 0xFFFFFFFFu);
    EXPECT_TRUE(AppTheme::dark().isDark());

    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_NE(application, nullptr);
    theme.apply(*application);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(0xF9, 0xF7, 0xF0));
    EXPECT_EQ(QLocale().name(), "zh_CN");
    EXPECT_TRUE(application->styleSheet().contains("border-radius: 10px"));
}

// A scroll bar is a thin handle: no arrow buttons at its ends.
TEST(AppTheme, ScrollBarsHaveNoArrowButtons)
{
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_NE(application, nullptr);
    AppTheme::light().apply(*application);
    for (const Qt::Orientation orientation : { Qt::Vertical, Qt::Horizontal }) {
        QScrollBar bar(orientation);
        bar.setRange(0, 100);
        bar.resize(orientation == Qt::Vertical ? QSize(12, 200) : QSize(200, 12));
        // The bar is not shown, so it has to be polished by hand for the application's style sheet
        // to reach it.
        bar.ensurePolished();
        QStyleOptionSlider option;
        // Takes over the bar's rectangle and state but nothing particular to sliders. Orientation,
        // range and page step are set below because the style reads them from the option and not
        // from the bar.
        option.initFrom(&bar);
        option.orientation = orientation;
        option.minimum = 0;
        option.maximum = 100;
        option.pageStep = 10;
        option.subControls = QStyle::SC_All;
        for (const QStyle::SubControl arrow : { QStyle::SC_ScrollBarAddLine, QStyle::SC_ScrollBarSubLine }) {
            // An empty rectangle means that the style gives the arrow no room, for either end and
            // both orientations.
            EXPECT_TRUE(bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, arrow, &bar).isEmpty())
                << int(orientation) << " " << int(arrow);
        }
    }
}

// Style sheets read an rgba() alpha of 0 or 1 as a fraction, so colours go in as "#aarrggbb".
TEST(AppTheme, StyleSheetColoursKeepTheirAlpha)
{
    // A fully opaque colour is written without its alpha, as six digits. Others put the alpha
    // first, so an alpha of 1 out of 255 becomes the digits 01.
    EXPECT_EQ(AppColors::css(0xFF16A39Cu), QStringLiteral("#16a39c"));
    EXPECT_EQ(AppColors::css(0x0116A39Cu), QStringLiteral("#0116a39c"));
    // Half of 255 is 127.5, which is rounded up to 128.
    EXPECT_EQ(AppColors::withOpacity(0xFF16A39Cu, 0.5).alpha(), 128);
    // Renders a label over white and returns its centre pixel, which is the colour after blending.
    // That shows how the style sheet read the alpha: red at 1 out of 255 leaves green near 254,
    // whereas a fraction of 1 would paint solid red with green at 0.
    const auto groundOf = [](const QString& background) {
        QLabel label;
        label.resize(8, 8);
        label.setStyleSheet(QStringLiteral("QLabel { background: %1; border: none; }").arg(background));
        QImage image(8, 8, QImage::Format_ARGB32);
        image.fill(Qt::white);
        label.render(&image);
        return image.pixel(4, 4);
    };
    // The same colour in two notations: 0x16, 0xA3 and 0x9C are 22, 163 and 156, and the alpha
    // 0xA5 is 165.
    EXPECT_EQ(groundOf(AppColors::css(0xA516A39Cu)), groundOf(QStringLiteral("rgba(22, 163, 156, 165)")));
    // Nearly transparent red stays nearly white.
    EXPECT_GE(qGreen(groundOf(AppColors::css(0x01FF0000u))), 250);
}

// Answers each request with the one case it was built for and counts the requests.
class ScriptedProxy final : public platform::SystemProxy {
public:
    enum class Answer { Text, Empty, None, Failure };
    explicit ScriptedProxy(Answer answer)
        : _answer(answer)
    {
    }
    QCoro::Task<std::optional<QString>> getSystemProxy() override
    {
        // Counted before the answer is chosen, so a request that fails counts too.
        ++calls;
        switch (_answer) {
        case Answer::Text:
            co_return QStringLiteral("http://127.0.0.1:3128");
        // A text that is present but empty, as against no value at all in the next case. The test
        // expects both to leave nothing stored.
        case Answer::Empty:
            co_return QString();
        case Answer::None:
            co_return std::nullopt;
        case Answer::Failure:
            // Thrown inside a coroutine, the exception is kept in the task and comes out where the
            // task is awaited, not at the call itself.
            throw std::runtime_error("no handler");
        }
        co_return std::nullopt;
    }
    int calls = 0;

private:
    Answer _answer;
};

TEST(InitSystemProxy, KeepsOnlyANonEmptyAnswerAndAsksOnce)
{
    using Answer = ScriptedProxy::Answer;
    const std::vector<std::pair<Answer, std::optional<QString>>> cases {
        { Answer::Text, QStringLiteral("http://127.0.0.1:3128") },
        { Answer::Empty, std::nullopt },
        { Answer::None, std::nullopt },
        { Answer::Failure, std::nullopt },
    };
    for (const auto& [answer, expected] : cases) {
        // Each run keeps its own answer.
        auto proxy = std::make_shared<SystemProxyText>();
        // The test holds on to the channel as well, so it can read the count after both runs.
        auto channel = std::make_shared<ScriptedProxy>(answer);
        test::await(initSystemProxy(proxy, channel));
        EXPECT_EQ(proxy->text(), expected);
        // The second run must not ask again, whatever the first one brought: the count stays at 1
        // for an empty, a missing and a failed answer too.
        test::await(initSystemProxy(proxy, channel));
        EXPECT_EQ(channel->calls, 1);
    }
    auto proxy = std::make_shared<SystemProxyText>();
    test::await(initSystemProxy(proxy, nullptr)); // nothing answers: no failure
    EXPECT_EQ(proxy->text(), std::nullopt);
}

// Screens take their colours from the design tokens or their feature's style header, where each
// colour has a name; a screen's own code writes none as a number.
TEST(AppTheme, ScreensWriteNoColourAsANumber)
{
    // Looks for 0x followed by exactly eight hex digits, the form of a colour with its alpha. A
    // short number such as 0xFF does not match.
    static const QRegularExpression colour(QStringLiteral("\\b0[xX][0-9A-Fa-f]{8}\\b"));
    QStringList found;
    int files = 0;
    const QString root = test::sourceFile(QStringLiteral("src"));
    // Takes the .cpp files and leaves out headers, which is where the colours are given their
    // names.
    QDirIterator it(root, { QStringLiteral("*.cpp") }, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(root).relativeFilePath(path);
        // The path below src decides what counts as a screen: everything under app/ or shared/,
        // and files in a presentation folder at a deeper level, such as
        // features/x/presentation/y.cpp.
        const bool screen = relative.startsWith(QLatin1String("app/")) || relative.startsWith(QLatin1String("shared/"))
            || relative.contains(QLatin1String("/presentation/"));
        if (!screen) {
            continue;
        }
        ++files;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        int number = 0;
        for (const QByteArray& line : file.readAll().split('\n')) {
            // Raised before use, so the first line of a file is reported as 1.
            ++number;
            // Keeps the part before the first //, so a number mentioned in a line comment is not
            // reported.
            const QString code = QString::fromUtf8(line).section(QStringLiteral("//"), 0, 0);
            if (colour.match(code).hasMatch()) {
                // Gathers each hit as path:line instead of stopping at the first, so one run names
                // all the places to change.
                found << relative + QLatin1Char(':') + QString::number(number);
            }
        }
    }
    // Guards the check itself: with a wrong root folder or changed folder names nothing would be
    // scanned and the empty list would pass.
    EXPECT_GT(files, 100);
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char(' ')).toStdString();
}

} // namespace
