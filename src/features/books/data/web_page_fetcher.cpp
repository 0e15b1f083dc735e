#include "features/books/data/web_page_fetcher.h"

#include "core/errors/app_failure.h"
#include "core/network/http_client.h"
#include "core/text/web_charset.h"
#include "core/text/web_encodings.h"
#include "features/books/data/web_page_sniffer.h"

#include <QSet>
#include <QUrl>

#include <optional>

namespace kestrine {

namespace {

const QString kWebFetchBadAddress = QStringLiteral("只能抓取 http 或 https 开头的网址");
const QString kWebFetchTooLarge = QStringLiteral("网页内容超过 %1，无法导入");
const QString kWebFetchUnreadableEncoding = QStringLiteral("网页使用的文字编码（%1）无法读取，无法导入");
const QString kWebFetchNotText = QStringLiteral("网页内容不是可以读取的文字，无法导入");
const QString kWebFetchUndecodable = QStringLiteral("网页内容无法解压，可能已损坏，无法导入");
const QString kWebFetchInsecureRedirect = QStringLiteral("网页从 https 跳转到了不加密的 http 地址，已停止抓取");

const QByteArray kWebFetchUserAgent
    = QByteArrayLiteral("Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) "
                        "Chrome/120.0.0.0 Safari/537.36");

bool webFetchIsHttpAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

// A redirect that Qt refused: the only one a plain client refuses goes from https to http.
bool webFetchIsRefusedRedirect(const QUrl& requested, const HttpException& error)
{
    const std::optional<HttpResponse>& answer = error.response();
    if (!answer || answer->statusCode < 300 || answer->statusCode > 399) {
        return false;
    }
    const std::optional<QByteArray> location = answer->header("location");
    if (!location) {
        return false;
    }
    const QUrl target = requested.resolved(QUrl::fromEncoded(*location));
    return requested.scheme().toLower() == u"https" && target.scheme().toLower() == u"http";
}

QString webFetchSizeText(qint64 bytes)
{
    return bytes >= 1024 * 1024 ? QStringLiteral("%1 MB").arg(bytes / (1024 * 1024))
                                : QStringLiteral("%1 KB").arg(std::max<qint64>(1, bytes / 1024));
}

// Whether bytes that are not all UTF-8 are still a page written in it, a stray byte here and there:
// in text of another encoding the bytes past ASCII seldom line up as UTF-8 for long (most of a GBK
// page's pairs do not), so fewer than one sequence in four fails there.
bool webFetchMostlyUtf8(QByteArrayView bytes)
{
    const QString text = text::decodeUtf8Replacing(bytes);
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

// Characters common in the text each encoding writes, for the guess: of Chinese (GBK) its most
// frequent characters, of Korean (EUC-KR) its most frequent syllables; Japanese (Shift_JIS, EUC-JP)
// is told by its kana, which make up much of any Japanese text and little of any other.
const QString kWebFetchCommonChinese = QStringLiteral(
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
const QString kWebFetchCommonKorean = QStringLiteral(
    "이다의는에하고을가한지서로기도를리사자인있수어시나아대주정부해으국여적일게보전제들라니것상과우소장구원면만"
    "성연동문조와내공세마요계그경실비유없행화관방위회신중생개물습된했며학은까거말분야미식무치진저선안발할간통금"
    "결될때년운모더용점오초단식히심터러르름데합님래음력입체업당감명호설산영표교");
// A guess needs this share of the page's letters (ideographs, kana, syllables) to be common in the
// encoding's language; below it the page stays GBK when it reads as GBK.
constexpr double kWebFetchCommonShare = 0.25;

// How much of the letters the bytes read as in `encoding` are common in its language (see above);
// none when the bytes are not text in it throughout.
std::optional<double> webFetchCommonShare(text::WebEncoding encoding, QByteArrayView bytes)
{
    static const QSet<char16_t> chinese = [] {
        QSet<char16_t> set;
        for (const QChar c : kWebFetchCommonChinese) {
            set.insert(c.unicode());
        }
        return set;
    }();
    static const QSet<char16_t> korean = [] {
        QSet<char16_t> set;
        for (const QChar c : kWebFetchCommonKorean) {
            set.insert(c.unicode());
        }
        return set;
    }();
    bool replaced = true;
    const std::optional<QString> text = text::decodeWeb(encoding, bytes, &replaced);
    if (!text || replaced) {
        return std::nullopt;
    }
    qsizetype letters = 0;
    qsizetype common = 0;
    for (const QChar c : *text) {
        const char16_t u = c.unicode();
        const bool kana = u >= 0x3041 && u <= 0x30FF;
        const bool syllable = u >= 0xAC00 && u <= 0xD7A3;
        const bool ideograph = (u >= 0x3400 && u <= 0x9FFF) || (u >= 0xF900 && u <= 0xFAFF);
        if (!kana && !syllable && !ideograph) {
            continue;
        }
        ++letters;
        switch (encoding) {
        case text::WebEncoding::ShiftJis:
        case text::WebEncoding::EucJp:
            common += kana ? 1 : 0;
            break;
        case text::WebEncoding::EucKr:
            common += korean.contains(u) ? 1 : 0;
            break;
        default:
            common += chinese.contains(u) ? 1 : 0;
            break;
        }
    }
    return letters == 0 ? 0.0 : double(common) / double(letters);
}

// The encoding of a page that names none, as browsers guess it: UTF-8, which most of the web is,
// when the bytes are (mostly) UTF-8; else, of the double-byte encodings of the learner's Chinese and
// of Japanese and Korean pages, the one the bytes read as throughout whose letters are most often
// the common ones of its language (a page in one of them reads as another too, into rare
// characters); else GBK, a browser's default in Chinese, when they read as GBK throughout; else
// windows-1252, the default of a browser in English for the English pages the learner reads, which
// reads every byte and keeps every ASCII letter where GBK would take one into a pair.
text::WebEncoding webFetchGuessedEncoding(QByteArrayView bytes)
{
    if (text::isUtf8(bytes) || webFetchMostlyUtf8(bytes)) {
        return text::WebEncoding::Utf8;
    }
    std::optional<text::WebEncoding> best;
    double bestShare = kWebFetchCommonShare;
    const std::optional<double> gbk = webFetchCommonShare(text::WebEncoding::Gbk, bytes);
    for (const text::WebEncoding candidate :
        { text::WebEncoding::Gbk, text::WebEncoding::ShiftJis, text::WebEncoding::EucJp, text::WebEncoding::EucKr }) {
        const std::optional<double> share
            = candidate == text::WebEncoding::Gbk ? gbk : webFetchCommonShare(candidate, bytes);
        if (share && *share > bestShare) {
            best = candidate;
            bestShare = *share;
        }
    }
    if (best) {
        return *best;
    }
    return gbk ? text::WebEncoding::Gbk : text::WebEncoding::Windows1252;
}

} // namespace

namespace {

// What an answer is read as, or the sentence it is refused with.
struct WebAnswerReading {
    std::optional<WebPageText> page;
    QString refusal;
};

// A text's encoding as a browser finds it for plain text, which names none inside: its byte order
// mark, else the answer's charset, else the guess.
text::PageEncoding webFetchPlainEncoding(QByteArrayView body, const std::optional<text::WebCharset>& answer)
{
    if (const std::optional<text::WebByteOrderMark> mark = text::byteOrderMark(body)) {
        return { mark->encoding, {}, mark->length, text::PageEncoding::Source::ByteOrderMark };
    }
    if (answer) {
        return { answer->encoding, answer->label, 0, text::PageEncoding::Source::Answer };
    }
    return { webFetchGuessedEncoding(body), {}, 0, text::PageEncoding::Source::Unnamed };
}

std::optional<bool> webFetchUtf16Order(text::WebEncoding encoding)
{
    if (encoding == text::WebEncoding::Utf16Be || encoding == text::WebEncoding::Utf16Le) {
        return encoding == text::WebEncoding::Utf16Be;
    }
    return std::nullopt;
}

// The MIME Sniffing Standard's reading of an answer: a page (text/html) or XML as the answer calls
// it, plain text as the answer calls it, and one of no type or any other type by its bytes (the
// markup it starts with, else plain text); the binary data bytes weighed for plain text only, a
// page keeping a stray control (a vertical tab in its title) as a browser shows it.
WebAnswerReading webFetchReadAnswer(const QByteArray& body, const std::optional<QByteArray>& contentType)
{
    const web_sniff::AnswerType type = web_sniff::answerType(contentType);
    bool plain = type == web_sniff::AnswerType::Plain;
    bool xml = type == web_sniff::AnswerType::Xml;
    if (type == web_sniff::AnswerType::None || type == web_sniff::AnswerType::Other) {
        const std::optional<text::WebByteOrderMark> mark = text::byteOrderMark(body);
        const web_sniff::Markup markup = web_sniff::markupPattern(QByteArrayView(body).sliced(mark ? mark->length : 0),
            mark ? webFetchUtf16Order(mark->encoding) : std::nullopt);
        plain = markup == web_sniff::Markup::None;
        xml = markup == web_sniff::Markup::Xml;
    }
    const std::optional<text::WebCharset> answer = contentType ? text::contentTypeCharset(*contentType) : std::nullopt;
    const text::PageEncoding found = plain
        ? webFetchPlainEncoding(body, answer)
        : text::sniffPageEncoding(
            body, xml ? text::PageMarkup::Xhtml : text::PageMarkup::Html, answer, webFetchGuessedEncoding);
    const QByteArray label = found.label.isEmpty() ? QByteArray(text::webEncodingName(found.encoding)) : found.label;
    // An encoding that lets one text be read as another: a browser shows one replacement character.
    if (found.encoding == text::WebEncoding::Replacement) {
        return { std::nullopt, kWebFetchUnreadableEncoding.arg(QString::fromLatin1(label)) };
    }
    // A picture or an archive is refused before it is read as text (where every byte of
    // windows-1252 would be a character), UTF-16 alike.
    const QByteArrayView bytes = QByteArrayView(body).sliced(found.skip);
    if (web_sniff::hasFileSignature(bytes)
        || (plain && web_sniff::hasBinaryData(bytes, webFetchUtf16Order(found.encoding)))) {
        return { std::nullopt, kWebFetchNotText };
    }
    std::optional<QString> text = text::decodeWeb(found.encoding, bytes);
    if (!text) {
        return { std::nullopt, kWebFetchUnreadableEncoding.arg(QString::fromLatin1(label)) };
    }
    if (web_sniff::isMostlyNoText(*text)) {
        return { std::nullopt, kWebFetchNotText };
    }
    web_sniff::removeInvisibleControls(*text);
    return { WebPageText { *std::move(text), plain }, {} };
}

} // namespace

WebPageText decodeWebPage(const QByteArray& body, const std::optional<QByteArray>& contentType)
{
    WebAnswerReading reading = webFetchReadAnswer(body, contentType);
    if (!reading.page) {
        throw AppException(reading.refusal);
    }
    return *std::move(reading.page);
}

std::optional<QString> decodePlainTextFile(const QByteArray& bytes)
{
    WebAnswerReading reading = webFetchReadAnswer(bytes, QByteArray("text/plain"));
    if (!reading.page) {
        return std::nullopt;
    }
    return std::move(reading.page->text);
}

namespace {

// Closes the client however the fetch ends.
struct WebFetchClientCloser {
    std::shared_ptr<HttpClient> client;
    ~WebFetchClientCloser() { client->close(); }
};

} // namespace

QCoro::Task<WebPageText> fetchWebPage(QString address, WebFetchSettings settings)
{
    const QUrl url(address);
    if (!webFetchIsHttpAddress(url)) {
        throw AppException(kWebFetchBadAddress);
    }
    TransferLimits limits;
    limits.connect = settings.connect;
    limits.receive = settings.receive;
    limits.overall = settings.overall;
    const HttpHeaders headers { { "User-Agent", kWebFetchUserAgent }, { "Accept", "text/html" } };
    WebFetchClientCloser closer { createPlainHttpClient(
        QString(), limits, settings.maxBodyBytes, headers, std::move(settings.clock)) };

    std::optional<HttpResponse> response;
    std::optional<QString> refusal;
    try {
        auto fetching = closer.client->get(url.toString(QUrl::FullyEncoded));
        response = co_await std::move(fetching);
    } catch (const HttpException& error) {
        if (error.isBodyTooLarge()) {
            refusal = kWebFetchTooLarge.arg(webFetchSizeText(settings.maxBodyBytes));
        } else if (error.isUndecodable()) {
            refusal = kWebFetchUndecodable;
        } else if (webFetchIsRefusedRedirect(url, error)) {
            refusal = kWebFetchInsecureRedirect;
        } else if (error.response() && error.response()->statusCode > 0) {
            refusal = QStringLiteral("HTTP ") + QString::number(error.response()->statusCode);
        } else {
            throw;
        }
    }
    if (refusal) {
        throw AppException(*refusal);
    }
    if (response->statusCode != 200) {
        throw AppException(QStringLiteral("HTTP ") + QString::number(response->statusCode));
    }
    co_return decodeWebPage(response->body, response->header("content-type"));
}

} // namespace kestrine
