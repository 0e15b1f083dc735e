#pragma once

#include "core/async/async_value.h"
#include "core/navigation/page_context.h"
#include "core/session/account_guard.h"
#include "features/notes/domain/note_models.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace kestrine {

class NotesPanelListView;
class OverlayHost;

// The content of the right panel's "附件" tab: the open note's attachments with their sizes; a tap
// offers a preview (pictures, PDF, text) and a copy saved to the downloads folder of the storage
// root under a free name. It only reads attachments; the right panel hands it the list.
class NotesAttachmentsTab final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotesAttachmentsTab)

public:
    enum class Choice { Preview, Save };

    explicit NotesAttachmentsTab(PageContext context, QWidget* parent = nullptr);

    // The note the bytes are read for: `docId` first, the service for `articleId` (0: none) unless
    // the learner is local with a note open; asked for `learner` (the guard of the panel's key).
    void setSource(std::optional<QString> docId, qint64 articleId, AccountGuard learner, bool localLearner);
    void setAttachments(const AsyncValue<std::vector<AttachmentInfo>>& attachments);
    // No list to show: the tab's icon and `message`.
    void showMessage(const QString& message);

    NotesPanelListView* listView() const { return _list; }

    // The sheet of one attachment, then the action chosen there.
    QCoro::Task<> openOptions(AttachmentInfo attachment);
    QCoro::Task<> preview(AttachmentInfo attachment);
    QCoro::Task<> saveCopy(AttachmentInfo attachment);

private:
    void showImage(const QString& fileName, const QImage& image);
    // A PDF or text preview of `bytes`.
    void showPreview(const AttachmentInfo& attachment, const QByteArray& bytes);
    void showSaved(const QString& path);
    OverlayHost* overlays() const;

    PageContext _context;
    NotesPanelListView* _list = nullptr;
    std::optional<QString> _docId;
    qint64 _articleId = 0;
    AccountGuard _learner;
    bool _localLearner = false;
    std::optional<std::vector<AttachmentInfo>> _shown;
};

} // namespace kestrine
