#include "core/text/web_encoding_guess.h"

#include <QSet>
#include <QString>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace kestrine::text {

namespace {

// How a reading is weighed: by what its script's text holds.
enum class GuessScript { Latin, Cyrillic, Chinese, Traditional, Japanese, Korean };

struct GuessCandidate {
    WebEncoding encoding;
    GuessScript script;
};

// In the order ties go: windows-1252, the default of a browser in English, for the English pages the
// learner reads; GBK, the default of one in Chinese.
constexpr std::array<GuessCandidate, 9> kGuessCandidates { {
    { WebEncoding::Windows1252, GuessScript::Latin },
    { WebEncoding::Gbk, GuessScript::Chinese },
    { WebEncoding::Big5, GuessScript::Traditional },
    { WebEncoding::ShiftJis, GuessScript::Japanese },
    { WebEncoding::EucJp, GuessScript::Japanese },
    { WebEncoding::EucKr, GuessScript::Korean },
    { WebEncoding::Windows1250, GuessScript::Latin },
    { WebEncoding::Windows1251, GuessScript::Cyrillic },
    { WebEncoding::Koi8R, GuessScript::Cyrillic },
} };

// The most frequent characters of Chinese as the mainland writes it (GBK) and as Taiwan and Hong Kong
// write it (Big5), of Japanese (besides its kana) and of Korean: enough of a text's characters to
// tell its language, and few of what a text in another encoding reads as.
const QString kGuessChinese = QStringLiteral(
    "的一是不了在人有我他这个们中来上大为和国地到以说时要就出会可也你对生能而子那得于着下自之年过发后作里用道"
    "行所然家种事成方多经么去法学如都同现当没动面起看定天分还进好小部其些主样理心她本前开但因只从想实日军者意"
    "无力它与长把机十民第公此已工使情明性知全三又关点正业外将两高间由问很最重并物手应战向头文体政美相见被利什"
    "二等产或新己制身果加西斯月话合回特代内信表化老给世位次度门任常先海通教儿原东声提立及比员解水名真论处走义"
    "各入几口认条平系气题活尔更别打女变四神总何电数安少报才结反受目太量再感建务做接必场件计管期市直德资命山金"
    "指克许统区保至队形社便空决治展马科司五基眼书非则听白却界达光放强即像难且权思王象完设式色路记南品住告类求"
    "据程北边死张该交规万取拉格望觉术领共确传师观清今切院让识候带导争运笑飞风步改收根干造言联持组每济车亲极林"
    "服快办议往元英士证近失转夫令准布始怎呢存未远叫台单影具罗字爱击流备兵连调深商算质团集百需价花党华城石级整"
    "府离况亚请技际约示复病息究线似官火断精满支视消越器容照须九增研写称企八功吗包片史委乎查轻易早曾除农找装广"
    "显吧阿李标谈吃图念六引历首医局突专费号尽另周较注语仅考落青随选列武红响虽推势参希古众构房半节土投某案黑维");
const QString kGuessTraditional = QStringLiteral(
    "的一是不了在人有我他這個們中來上大為和國地到以說時要就出會可也你對生能而子那得於著下自之年過發後作里裡裏用"
    "道行所然家種事成方多經麼去法學如都同現當沒動面起看定天分還進好小部其些主樣理心她本前開但因只從想實日軍者意"
    "無力它與長把機十民第公此已工使情明性知全三又關點正業外將兩高間由問很最重並物手應戰向頭文體政美相見被利什二"
    "等產或新己制身果加西斯月話合回特代內信表化老給世位次度門任常先海通教兒原東聲提立及比員解水名真論處走義各入"
    "幾口認條平系氣題活爾更別打女變四神總何電數安少報才結反受目太量再感建務做接必場件計管期市直德資命山金指克許"
    "統區保至隊形社便空決治展馬科司五基眼書非則聽白卻界達光放強即像難且權思王象完設式色路記南品住告類求據程北邊"
    "死張該交規萬取拉格望覺術領共確傳師觀清今切院讓識候帶導爭運笑飛風步改收根幹乾造言聯持組每濟車親極林服快辦議"
    "往元英士證近失轉夫令准布始怎呢存未遠叫台臺單影具羅字愛擊流備兵連調深商算質團集百需價花黨華城石級整府離況亞"
    "請技際約示復病息究線似官火斷精滿支視消越器容照須九增研寫稱企八功嗎包片史委乎查輕易早曾除農找裝廣顯吧阿李標"
    "談吃圖念六引歷首醫局突專費號盡另周較注語僅考落青隨選列武紅響雖推勢參希古眾構房半節土投某案黑維");
const QString kGuessJapanese = QStringLiteral(
    "日一国人年大十二本中長出三同時政事自行社見月分議後前民生連五発間対上部東者党地合市業内相方四定今回新場金員"
    "九入選立開手米力学問高代明実円関決子動京全目表戦経通外最言氏現理調体化田当八六約主題下首意法不来作性的要用"
    "制治度務強気小七成期公持野協取都和統以機平総加山思家話世受区領多県続進正安設保改数記院女初北午指権心界支第"
    "産結百派点教報済書府活原先共得解名交資予川向際査勢税引朝無側優価路官放例応反神私件語紙告島軍考重映室起光式"
    "求状置果別広次望判何物私僕彼君今日語読書食飲話聞");
const QString kGuessKorean = QStringLiteral(
    "이다의는에하고을가한지서로기도를리사자인있수어시나아대주정부해으국여적일게보전제들라니것상과우소장구원면만"
    "성연동문조와내공세마요계그경실비유없행화관방위회신중생개물습된했며학은까거말분야미식무치진저선안발할간통금"
    "결될때년운모더용점오초단식히심터러르름데합님래음력입체업당감명호설산영표교");
// Punctuation of texts in Chinese, Japanese and Korean (full-width forms among it).
const QString kGuessCjkPunctuation = QStringLiteral("、。，．：；？！“”‘’（）《》〈〉【】「」『』〔〕—…·～　・〃々");
// Letters of the languages written in windows-1252 and windows-1250 (lower case), beyond ASCII.
constexpr size_t kGuessAlphabetCount = 11;
const std::array<QString, kGuessAlphabetCount> kGuessAlphabets {
    QStringLiteral("àâæçéèêëîïôœùûüÿ"), // French
    QStringLiteral("äöüß"), // German
    QStringLiteral("áéíñóúü"), // Spanish
    QStringLiteral("áâãàçéêíóôõú"), // Portuguese
    QStringLiteral("àèéìíîòóùú"), // Italian
    QStringLiteral("åäæøöéáíóúýðþ"), // Nordic
    QStringLiteral("áčďéěíňóřšťúůýž"), // Czech
    QStringLiteral("áäčďéíĺľňóôŕšťúýž"), // Slovak
    QStringLiteral("ąćęłńóśźż"), // Polish
    QStringLiteral("áéíóöőúüű"), // Hungarian
    QStringLiteral("čćđšžăâîşţ"), // Slovene, Croatian, Romanian
};
// Punctuation of texts in those alphabets and in Cyrillic: what may stand inside a word, and what
// stands between words.
const QString kGuessInWord = QStringLiteral("\u2019\u00B7\u00AD");
const QString kGuessBetweenWords = QStringLiteral(
    "\u2018\u201C\u201D\u201E\u201A\u2013\u2014\u2026\u2022\u20AC\u00A9\u00AE\u2122\u00B0\u00AB\u00BB\u2039\u203A"
    "\u00A1\u00BF\u00A7\u00B6\u00A3\u00A5\u00A2\u00A0\u00B2\u00B3\u00B9\u00BD\u00BC\u00BE\u00D7\u00F7\u00B1\u00B5"
    "\u2020\u2021\u2030\u2116");
// What stands at the edges of a Cyrillic word in a text: quotes, dashes, an ellipsis, a no-break space.
const QString kGuessWordEdges = QStringLiteral("\u00A0\u00AB\u00BB\u201C\u201D\u201E\u2014\u2013\u2026\u2019");

QSet<char16_t> guessSet(std::initializer_list<const QString*> texts)
{
    QSet<char16_t> set;
    for (const QString* text : texts) {
        for (const QChar c : *text) {
            set.insert(c.unicode());
        }
    }
    return set;
}

const QSet<char16_t>& guessCommon(GuessScript script)
{
    static const QSet<char16_t> chinese = guessSet({ &kGuessChinese, &kGuessCjkPunctuation });
    static const QSet<char16_t> traditional = guessSet({ &kGuessTraditional, &kGuessCjkPunctuation });
    static const QSet<char16_t> japanese = guessSet({ &kGuessJapanese, &kGuessCjkPunctuation });
    static const QSet<char16_t> korean = guessSet({ &kGuessKorean, &kGuessCjkPunctuation });
    switch (script) {
    case GuessScript::Traditional:
        return traditional;
    case GuessScript::Japanese:
        return japanese;
    case GuessScript::Korean:
        return korean;
    default:
        return chinese;
    }
}

bool guessIsAsciiLetter(char16_t u)
{
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

bool guessIsCyrillic(char16_t u)
{
    return (u >= 0x0400 && u <= 0x045F) || u == 0x0490 || u == 0x0491;
}

// A character that stands between words in any script: ASCII that is no letter, and a no-break space.
bool guessIsSeparator(char16_t u)
{
    return (u < 0x80 && !guessIsAsciiLetter(u)) || u == 0x00A0;
}

// The share of the non-ASCII characters of a reading that are common in its script's texts, each
// weighed by the bytes it takes (`width` for every character but a replacement character, which stands
// for a byte).
double guessCjkShare(GuessScript script, const QString& text)
{
    const QSet<char16_t>& common = guessCommon(script);
    qint64 all = 0;
    qint64 found = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80 || c.isLowSurrogate()) {
            continue;
        }
        const int weight = u == QChar::ReplacementCharacter ? 1 : 2;
        all += weight;
        const bool kana = script == GuessScript::Japanese && u >= 0x3041 && u <= 0x30FF;
        if (kana || common.contains(u) || (u >= 0xFF01 && u <= 0xFF5E)) {
            found += weight;
        }
    }
    return all == 0 ? 0.0 : double(found) / double(all);
}

// Whether the punctuation at `at` stands where a text puts it: between words (no letter on both sides),
// or one of the few that stand inside a word (an apostrophe).
bool guessIsPunctuationInPlace(const QString& text, qsizetype at)
{
    const char16_t u = text.at(at).unicode();
    if (kGuessInWord.contains(QChar(u))) {
        return true;
    }
    if (!kGuessBetweenWords.contains(QChar(u))) {
        return false;
    }
    const bool letterBefore = at > 0 && text.at(at - 1).isLetter();
    const bool letterAfter = at + 1 < text.size() && text.at(at + 1).isLetter();
    return !(letterBefore && letterAfter);
}

// A Latin reading: letters with an accent (of the language whose alphabet holds most of them) and
// punctuation, in runs of at most four beside ASCII ("żółć"): a double-byte text read byte by byte gives long
// runs, a word of a language written in the other alphabet letters of no one language.
double guessLatinShare(const QString& text)
{
    constexpr qsizetype kLongestRun = 4;
    qint64 all = 0;
    qint64 punctuation = 0;
    std::array<qint64, kGuessAlphabetCount> letters {};
    for (qsizetype at = 0; at < text.size();) {
        if (guessIsSeparator(text.at(at).unicode()) || text.at(at).unicode() < 0x80) {
            punctuation += text.at(at).unicode() == 0x00A0 ? 1 : 0;
            all += text.at(at).unicode() == 0x00A0 ? 1 : 0;
            ++at;
            continue;
        }
        qsizetype end = at;
        while (end < text.size() && text.at(end).unicode() >= 0x80 && text.at(end).unicode() != 0x00A0) {
            ++end;
        }
        all += end - at;
        if (end - at <= kLongestRun) {
            for (qsizetype i = at; i < end; ++i) {
                const QChar c = text.at(i);
                if (guessIsPunctuationInPlace(text, i)) {
                    ++punctuation;
                } else if (c.isLetter()) {
                    const QChar lower = c.toLower();
                    for (size_t alphabet = 0; alphabet < kGuessAlphabetCount; ++alphabet) {
                        letters[alphabet] += kGuessAlphabets[alphabet].contains(lower) ? 1 : 0;
                    }
                }
            }
        }
        at = end;
    }
    const qint64 best = *std::max_element(letters.begin(), letters.end());
    return all == 0 ? 0.0 : double(punctuation + best) / double(all);
}

// A Cyrillic reading: words of Cyrillic letters only, small but for a capital at the start (the
// other Cyrillic encoding swaps the cases), between ASCII or punctuation; and punctuation in place.
double guessCyrillicShare(const QString& text)
{
    qint64 all = 0;
    qint64 found = 0;
    for (qsizetype at = 0; at < text.size();) {
        const QChar c = text.at(at);
        if (!c.isLetter()) {
            if (c.unicode() >= 0x80 && !c.isLowSurrogate()) {
                ++all;
                found += guessIsPunctuationInPlace(text, at) ? 1 : 0;
            }
            ++at;
            continue;
        }
        qsizetype end = at;
        bool cyrillic = true;
        bool cased = true;
        while (end < text.size() && text.at(end).isLetter()) {
            cyrillic = cyrillic && guessIsCyrillic(text.at(end).unicode());
            cased = cased && (end == at || !text.at(end).isUpper());
            ++end;
        }
        const auto fits = [&text](qsizetype i) {
            if (i < 0 || i >= text.size()) {
                return true;
            }
            const char16_t u = text.at(i).unicode();
            return u < 0x80 || kGuessWordEdges.contains(QChar(u));
        };
        qint64 nonAscii = 0;
        for (qsizetype i = at; i < end; ++i) {
            nonAscii += text.at(i).unicode() >= 0x80 ? 1 : 0;
        }
        all += nonAscii;
        if (cyrillic && cased && fits(at - 1) && fits(end)) {
            found += nonAscii;
        }
        at = end;
    }
    return all == 0 ? 0.0 : double(found) / double(all);
}

double guessShare(const GuessCandidate& candidate, QByteArrayView bytes)
{
    const std::optional<QString> text = decodeWeb(candidate.encoding, bytes);
    if (!text) {
        return 0.0;
    }
    switch (candidate.script) {
    case GuessScript::Latin:
        return guessLatinShare(*text);
    case GuessScript::Cyrillic:
        return guessCyrillicShare(*text);
    default:
        return guessCjkShare(candidate.script, *text);
    }
}

// UTF-16 without a byte order mark: the markup's ASCII characters give a zero byte in every other
// place (the second of each pair in little-endian order, the first in big-endian), and seldom in the
// other; a file of binary data has zero bytes in both.
std::optional<WebEncoding> guessUtf16(QByteArrayView bytes)
{
    qsizetype pairs = bytes.size() / 2;
    qsizetype zeroFirst = 0;
    qsizetype zeroSecond = 0;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
        zeroFirst += bytes[i] == 0 ? 1 : 0;
        zeroSecond += bytes[i + 1] == 0 ? 1 : 0;
    }
    const auto oneSided
        = [pairs](qsizetype zeros, qsizetype other) { return zeros * 8 >= pairs && other * 16 <= zeros; };
    std::optional<WebEncoding> encoding;
    if (pairs > 0 && oneSided(zeroSecond, zeroFirst)) {
        encoding = WebEncoding::Utf16Le;
    } else if (pairs > 0 && oneSided(zeroFirst, zeroSecond)) {
        encoding = WebEncoding::Utf16Be;
    }
    bool replaced = true;
    if (encoding && decodeWeb(*encoding, bytes.first(pairs * 2), &replaced) && !replaced) {
        return encoding;
    }
    return std::nullopt;
}

// Whether bytes that are not all UTF-8 are still a page written in it, a stray byte here and there:
// in text of another encoding the bytes past ASCII seldom line up as UTF-8 for long (most of a GBK
// page's pairs do not), so fewer than one sequence in four fails there.
bool guessMostlyUtf8(QByteArrayView bytes)
{
    const QString text = decodeUtf8Replacing(bytes);
    qsizetype read = 0;
    qsizetype failed = 0;
    for (const QChar c : text) {
        if (c == QChar::ReplacementCharacter) {
            ++failed;
        } else if (c.unicode() >= 0x80 && !c.isLowSurrogate()) {
            ++read;
        }
    }
    return failed * 4 < read;
}

} // namespace

WebEncoding guessWebEncoding(QByteArrayView page)
{
    if (const std::optional<WebEncoding> utf16 = guessUtf16(page.first(std::min(page.size(), kGuessedBytes)))) {
        return *utf16;
    }
    if (isUtf8(page)) {
        return WebEncoding::Utf8;
    }
    // What is weighed starts a little before the first byte past ASCII (a long head of markup and
    // English holds none), where no character can be cut, since ASCII comes before it.
    qsizetype first = 0;
    while (first < page.size() && static_cast<unsigned char>(page[first]) < 0x80) {
        ++first;
    }
    const qsizetype from = std::max<qsizetype>(0, first - 1024);
    const QByteArrayView bytes = page.sliced(from, std::min(page.size() - from, kGuessedBytes));
    if (guessMostlyUtf8(bytes)) {
        return WebEncoding::Utf8;
    }
    std::optional<WebEncoding> best;
    double bestShare = 0.0;
    for (const GuessCandidate& candidate : kGuessCandidates) {
        const double share = guessShare(candidate, bytes);
        if (share > bestShare) {
            best = candidate.encoding;
            bestShare = share;
        }
    }
    if (best) {
        return *best;
    }
    // Nothing common in any reading: GBK, a Chinese browser's default, where the bytes read as it
    // throughout, else windows-1252, which reads every byte and keeps every ASCII letter.
    bool replaced = true;
    return decodeWeb(WebEncoding::Gbk, bytes, &replaced) && !replaced ? WebEncoding::Gbk : WebEncoding::Windows1252;
}

} // namespace kestrine::text
