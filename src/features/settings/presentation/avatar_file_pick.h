#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace kestrine {

namespace platform {
class FileSelector;
}

// What came of asking the learner for an avatar picture.
struct AvatarPick {
    enum class Outcome { Cancelled, TooLarge, Picked };
    Outcome outcome = Outcome::Cancelled;
    QByteArray bytes;
    QString fileName;
    // The decoded picture; null when the bytes are no picture the page can show.
    QImage image;
};

// Opens the picture dialog and reads the chosen file as it is stored, on a worker: a file of more
// than `maxBytes` is refused after reading one byte past the limit, never read whole. A file that
// cannot be read fails with a StateError carrying the sentence to show.
QCoro::Task<AvatarPick> pickAvatarFile(std::shared_ptr<platform::FileSelector> selector, qint64 maxBytes);

} // namespace kestrine
