#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace kestrine {

class DocumentRepository;
class ReadingStore;
class StudyRepository;

// Where the reader opens a document: the stored position, or the passage of a study card.
struct ReaderOpening {
    qint64 offset = 0;
    // The card's quote stands nowhere or more than once: the learner is told the stored position
    // is used instead.
    bool quoteLost = false;
};

// Reads the stored position, finds the document, cuts it into study chapters when it has none,
// and then places a card's quote (`offset` and `quote` of the card link). Stops with the stored
// position as soon as `stillShown` says the reader has gone. Fails when the position or the
// chapters cannot be read.
QCoro::Task<ReaderOpening> findReaderOpening(std::shared_ptr<ReadingStore> store,
    std::shared_ptr<DocumentRepository> documents, std::shared_ptr<StudyRepository> study, QString documentId,
    std::optional<qint64> offset, std::optional<QString> quote, std::function<bool()> stillShown);

} // namespace kestrine
