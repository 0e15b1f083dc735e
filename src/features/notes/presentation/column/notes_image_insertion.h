#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <utility>

namespace kestrine {

class NotesOpenNote;

// The name an inserted image is stored under, which is also the source of its image line: the
// picked name in its safe file form, with "(" and ")" replaced too (either would end or break the
// line's source), "image.jpg" for a picture without a name.
QString notesImageFileName(const QString& pickedName);

// A picked picture wider than 2 000 px, scaled to that width and stored as JPEG of quality 90
// (its name then ends in ".jpg"); any other picture as it is.
std::pair<QByteArray, QString> notesFitPickedImage(const QByteArray& bytes, const QString& name);

// The toolbar's image item: picks a picture, stores it as an attachment of the open note (file and
// row, uploaded when signed in) and puts its image line at the cursor. A locked note is refused up
// front; the file and row belong to the note that was open at the pick, and the line is inserted
// only while that note is still open.
QCoro::Task<> notesPickAndInsertImage(QPointer<NotesOpenNote> openNote, QPointer<QWidget> anchor);

} // namespace kestrine
