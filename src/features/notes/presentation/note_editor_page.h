#pragma once

#include "core/navigation/page_context.h"
#include "core/session/account_guard.h"
#include "core/session/learner_watcher.h"
#include "features/notes/domain/note_image_style.h"

#include <QByteArray>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedLayout;
class QToolButton;

namespace kestrine {

class NotePreviewView;
class PageAppBar;

// One document of the learner's library on the service, edited on its own page: loaded from the
// service, written as markdown or looked at rendered (image lines as image blocks with their style
// sheet), locked or unlocked with a password, saved back, shared, and mined for vocabulary. Nothing
// is kept on this machine. A save is refused while the editor does not hold the document's text.
// The document is the library's of the learner who opened the page: loaded, saved, shared and mined
// for that account only (its token), and nothing more goes out once its session has ended. An
// unlock is the learner's who entered the password: once that account's session has ended, a locked
// document shows locked again, its text and password dropped.
class NoteEditorPage final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NoteEditorPage)

public:
    NoteEditorPage(PageContext context, QString docId, QWidget* parent = nullptr);
    ~NoteEditorPage() override;

    const QString& docId() const { return _docId; }
    bool isLoading() const { return _loading; }
    bool isEncrypted() const { return _encrypted; }
    bool isPreviewing() const { return _previewing; }
    // Whether the editor holds the document's text (loaded, and unlocked when locked).
    bool holdsText() const { return _holdsText; }
    // The sentence of a failed load, shown in place of the editor.
    const std::optional<QString>& loadError() const { return _loadError; }
    QLabel* loadErrorLabel() const { return _errorLabel; }
    QString text() const;
    void setText(const QString& text);

    QCoro::Task<> save();
    QCoro::Task<> setEncryption();
    QCoro::Task<> removeEncryption();
    QCoro::Task<> saveToVocab();
    QCoro::Task<> onShare();
    // The first image line of the text whose source is `src` exactly.
    std::optional<NoteImageBlock> locateImage(const QString& src) const;
    QCoro::Task<> editImageStyle(QString src, QString alt, NoteImageStyle style);
    void deleteImage(const QString& src);
    void togglePreview();

    QPlainTextEdit* editor() const { return _editor; }
    NotePreviewView* preview() const { return _preview; }
    QPushButton* lockButton() const { return _lockButton; }
    QToolButton* lockIcon() const { return _lockIcon; }
    PageAppBar* appBar() const { return _bar; }

private:
    void setupBar();
    void setupBody();
    void refresh();
    void showMessage(const QString& text);
    QCoro::Task<> load();
    // The locked-note dialog for `envelope`: the plain text and the password that opened it, or none.
    QCoro::Task<std::optional<std::pair<QString, QString>>> askPassword(QString envelope);
    void replaceImageLine(const NoteImageBlock& block, const QString& replacement, std::optional<int> end);
    void learnerChanged();

    PageContext _context;
    QString _docId;
    LearnerWatcher _learner;
    // The learner whose document the page shows, taken when it opens.
    AccountGuard _account;
    PageAppBar* _bar = nullptr;
    QToolButton* _lockIcon = nullptr;
    QToolButton* _previewButton = nullptr;
    QStackedLayout* _pages = nullptr;
    QWidget* _loadingPage = nullptr;
    NotePreviewView* _preview = nullptr;
    QLabel* _emptyPreview = nullptr;
    QWidget* _previewPage = nullptr;
    QPlainTextEdit* _editor = nullptr;
    QWidget* _errorPage = nullptr;
    QLabel* _errorLabel = nullptr;
    QPushButton* _lockButton = nullptr;
    bool _loading = true;
    bool _encrypted = false;
    bool _previewing = false;
    bool _holdsText = false;
    std::optional<QString> _password;
    std::optional<QByteArray> _salt;
    QString _title;
    std::optional<QString> _stored;
    std::optional<QString> _loadError;
};

} // namespace kestrine
