/*
 * Builds location strings by joining fixed path text with values that are encoded on the way in.
 * Text ids pass through locationsPath and encodeSegment; the two location classes do this once in
 * their constructors and keep the result, so their methods only append fixed suffixes. Numeric ids
 * are written as plain digits and need no encoding. Nothing is checked against the pages that
 * exist, and no call depends on an earlier one.
 */
#include "core/navigation/locations.h"

#include "core/text/encoding.h"

#include <QUrl>

namespace kestrine::locations {

namespace {

// Only `id` is encoded; `prefix` and `suffix` go in as they are, so they must be Latin-1 path text
// that brings its own slashes. The id "a/b" under "/notes/" gives "/notes/a%2Fb", and an empty id
// leaves just "/notes/".
QString locationsPath(const char* prefix, const QString& id, const char* suffix = "")
{
    return QLatin1String(prefix) + encodeSegment(id) + QLatin1String(suffix);
}

} // namespace

QString encodeSegment(const QString& text)
{
    // Dots are normally left alone by percent-encoding, but a segment "." or ".." can be resolved
    // as a step within the path. So ".." becomes "%2E%2E", while "a.b" keeps its dot. Empty text
    // would also match the count (0 == 0), hence the separate test.
    const bool onlyDots = !text.isEmpty() && text.count(QLatin1Char('.')) == text.size();
    const QByteArray encoded = QUrl::toPercentEncoding(text, QByteArray(), onlyDots ? QByteArray(".") : QByteArray());
    return QString::fromLatin1(encoded);
}

NotebookLocation::NotebookLocation(const QString& notebookId)
    : _path(locationsPath("/notebooks/", notebookId))
{
}

QString NotebookLocation::capture() const
{
    return _path + QStringLiteral("/capture");
}

QString NotebookLocation::import() const
{
    return _path + QStringLiteral("/import");
}

QString NotebookLocation::importText() const
{
    return _path + QStringLiteral("/import/text");
}

DocumentLocation::DocumentLocation(const QString& documentId)
    : _base(locationsPath("/documents/", documentId))
{
}

QString DocumentLocation::read(std::optional<qint64> offset, const std::optional<QString>& quote) const
{
    QString location = _base + QStringLiteral("/read");
    // The first parameter written takes "?" and a later one "&": offset 120 with quote "a b" ends
    // in "/read?offset=120&quote=a%20b", a quote alone in "/read?quote=a%20b". A quote that is
    // present but empty still writes "quote=".
    QChar separator = QLatin1Char('?');
    if (offset) {
        location += separator + QStringLiteral("offset=") + QString::number(*offset);
        separator = QLatin1Char('&');
    }
    if (quote) {
        location += separator + QStringLiteral("quote=") + encodeSegment(*quote);
    }
    return location;
}

QString DocumentLocation::study() const
{
    return _base + QStringLiteral("/study");
}

QString DocumentLocation::cards() const
{
    return _base + QStringLiteral("/cards");
}

QString DocumentLocation::quiz() const
{
    return _base + QStringLiteral("/quiz");
}

NotebookLocation notebook(const QString& notebookId)
{
    return NotebookLocation(notebookId);
}

DocumentLocation document(const QString& documentId)
{
    return DocumentLocation(documentId);
}

QString bookReader(qint64 materialId, BookPlace place)
{
    // Chaining arg() is sound here because the first value is a number, which cannot bring in a
    // "%2" for the second call to replace.
    return QStringLiteral("/books/%1/read?from=%2")
        .arg(materialId)
        .arg(place == BookPlace::thisMachine ? QStringLiteral("local") : QStringLiteral("service"));
}

QString materialView(qint64 materialId)
{
    return QStringLiteral("/materials/%1/view").arg(materialId);
}

QString noteEditor(const QString& docId)
{
    return locationsPath("/notes/", docId);
}

QString communityNote(qint64 noteId, bool comments)
{
    QString location = QStringLiteral("/community/note/%1").arg(noteId);
    if (comments) {
        location += QStringLiteral("?tab=comments");
    }
    return location;
}

QString vocabularyGraph(const std::optional<QString>& word)
{
    QString location = QStringLiteral("/vocab-graph");
    // Tests for presence, not content: an empty word still adds "?word=". The encoding differs
    // from encodeSegment, which would also encode "!*'()".
    if (word) {
        // As a URI component: letters, digits and "-_.!~*'()" stay, a blank becomes %20.
        location += QStringLiteral("?word=") + text::encodeUriComponent(*word);
    }
    return location;
}

QString splash()
{
    return QStringLiteral("/splash");
}
QString onboardingLevel()
{
    return QStringLiteral("/onboarding/level");
}
QString login()
{
    return QStringLiteral("/login");
}
QString registration()
{
    return QStringLiteral("/register");
}
QString forgotPassword()
{
    return QStringLiteral("/forgot-password");
}
QString allCards()
{
    return QStringLiteral("/cards");
}
QString wrongQuestions()
{
    return QStringLiteral("/wrong");
}
QString officialWords()
{
    return QStringLiteral("/official-words");
}
QString syncCenter()
{
    return QStringLiteral("/sync");
}
QString member()
{
    return QStringLiteral("/member");
}
QString income()
{
    return QStringLiteral("/income");
}
QString bookshelf()
{
    return QStringLiteral("/bookshelf");
}
QString notesLibrary()
{
    return QStringLiteral("/notes-library");
}
QString notePublish()
{
    return QStringLiteral("/community/publish");
}

QString notes()
{
    return QStringLiteral("/notes");
}
QString vocabulary()
{
    return QStringLiteral("/vocab");
}
QString community()
{
    return QStringLiteral("/community");
}
QString home()
{
    return QStringLiteral("/home");
}
QString profile()
{
    return QStringLiteral("/profile");
}
QString settings()
{
    return QStringLiteral("/profile/settings");
}
// Distinct from member(), which gives "/member"; profileSync() and syncCenter() differ in the same
// way, so neither pair is interchangeable.
QString profileMember()
{
    return QStringLiteral("/profile/member");
}
QString profileSync()
{
    return QStringLiteral("/profile/sync");
}

} // namespace kestrine::locations
