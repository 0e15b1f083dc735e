#pragma once

#include <QString>

#include <optional>

// The locations of the application's pages, built in one place. Every id from a caller is
// percent-encoded as one path segment (and every query value as one value), so an id holding "/",
// "?", "#", "%" or spaces still names its own page. Pages never put a path together by hand.
//
//   navigator->push(locations::document(id).read());
//   navigator->push(locations::notebook(id).importText());
namespace kestrine::locations {

// "/notebooks/<id>" and the pages under it.
class NotebookLocation final {
public:
    explicit NotebookLocation(const QString& notebookId);

    const QString& path() const { return _path; }
    operator QString() const { return _path; }

    QString capture() const;
    // The choice of how to import into the notebook.
    QString import() const;
    QString importText() const;

private:
    QString _path;
};

// The pages of one learning document, "/documents/<id>/...".
class DocumentLocation final {
public:
    explicit DocumentLocation(const QString& documentId);

    // The reader, opened at `offset` (UTF-16 units) and showing `quote` when given.
    QString read(std::optional<qint64> offset = std::nullopt, const std::optional<QString>& quote = std::nullopt) const;
    QString study() const;
    QString cards() const;
    QString quiz() const;

private:
    QString _base;
};

NotebookLocation notebook(const QString& notebookId);
DocumentLocation document(const QString& documentId);

// Where a book lives: the service, or this machine (a `user_materials` row). Ids of the two start at
// 1 alike, so the book reader's location always says which.
enum class BookPlace { service, thisMachine };
// "/books/<id>/read?from=service" or "?from=local".
QString bookReader(qint64 materialId, BookPlace place);
// "/materials/<id>/view"
QString materialView(qint64 materialId);
// "/notes/<id>": the editor of one note.
QString noteEditor(const QString& docId);
// "/community/note/<id>", on its comments when `comments` is set.
QString communityNote(qint64 noteId, bool comments = false);
// "/vocab-graph", centred on `word` when given.
QString vocabularyGraph(const std::optional<QString>& word = std::nullopt);

// Pages without parameters.
QString splash();
QString onboardingLevel();
QString login();
QString registration();
QString forgotPassword();
QString allCards();
QString wrongQuestions();
QString officialWords();
QString syncCenter();
QString member();
QString income();
QString bookshelf();
QString notesLibrary();
QString notePublish();

// The tabs of the shell and the pages of the profile tab.
QString notes();
QString vocabulary();
QString community();
QString home();
QString profile();
QString settings();
QString profileMember();
QString profileSync();

// `text` as one path segment or one query value: everything but letters, digits and "-._~" is
// percent-encoded from UTF-8, and a segment of only dots is encoded too.
QString encodeSegment(const QString& text);

} // namespace kestrine::locations
