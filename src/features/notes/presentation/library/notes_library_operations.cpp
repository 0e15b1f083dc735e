#include "features/notes/presentation/library/notes_library_operations.h"

#include "features/notes/presentation/library/notes_library_page_state.h"

namespace kestrine {

NotesLibraryOperations::NotesLibraryOperations(NotesLibraryPageState& state)
    : _state(state)
{
}

NotesLibraryOperations::~NotesLibraryOperations() = default;

QCoro::Task<> NotesLibraryOperations::createFolder(std::optional<qint64>)
{
    co_return;
}
QCoro::Task<> NotesLibraryOperations::renameFolder(qint64)
{
    co_return;
}
QCoro::Task<> NotesLibraryOperations::onDeleteFolder(qint64)
{
    co_return;
}
QCoro::Task<> NotesLibraryOperations::onReorderFolder(qint64, qint64)
{
    co_return;
}
QCoro::Task<> NotesLibraryOperations::onMoveDoc(QString, std::optional<qint64>)
{
    co_return;
}
QCoro::Task<> NotesLibraryOperations::onDeleteDoc(QString)
{
    co_return;
}
QCoro::Task<> NotesLibraryOperations::onDeleteBook(qint64, QString)
{
    co_return;
}
QCoro::Task<> NotesLibraryOperations::quickAdd(std::optional<qint64>)
{
    co_return;
}
QCoro::Task<> NotesLibraryOperations::onDeleteMobileDoc()
{
    co_return;
}
QCoro::Task<> NotesLibraryOperations::showRenameMobileDocDialog()
{
    co_return;
}
QCoro::Task<> NotesLibraryOperations::onEncryptDoc(QString)
{
    co_return;
}
QCoro::Task<> NotesLibraryOperations::onDecryptDoc(QString)
{
    co_return;
}

} // namespace kestrine
