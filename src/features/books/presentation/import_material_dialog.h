#pragma once

#include "core/navigation/page_context.h"
#include "core/session/learner_watcher.h"
#include "features/books/domain/learning_material.h"
#include "shared/held_work/held_work.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;

namespace kestrine {

class BusySpinner;
class MaterialChoiceButton;
class MaterialCoverBox;

// Where a new material comes from, and what kind it is.
enum class ImportSourceType { localFile, url };
enum class MaterialType { book, article };

// The modal dialog that adds a learning material to the local store, from a file or a web address,
// or edits the information of one already there. It saves through MaterialLocalService only and
// sends nothing to the service. Shown with show(); the content widget is what the overlay holds.
//
// It is the learner's who opened it (the guard its learner watcher hands it): a material is made
// for them, and only their own is edited. When another learner uses the application it closes
// without a result, leaving nothing the one before typed on screen (what they entered and had not
// saved is kept as their draft, `HeldWork`, and offered back when they open the dialog for the same
// material again); a save that runs then is refused.
class ImportMaterialDialog final : public QWidget {
    Q_OBJECT
public:
    ImportMaterialDialog(PageContext context, std::optional<LearningMaterial> material, QWidget* parent = nullptr);
    ~ImportMaterialDialog() override;
    Q_DISABLE_COPY_MOVE(ImportMaterialDialog)

    static constexpr int kWidth = 520;
    static constexpr int kMaxHeight = 720;

    // Shows the dialog modally (a tap outside does not close it). After a save: what the learner
    // should read beside the confirmation ("" when nothing; the chapters or the table of contents of
    // a book that could not be read); none when it closed any other way.
    static QCoro::Task<std::optional<QString>> show(
        PageContext context, std::optional<LearningMaterial> material = std::nullopt);
    // The note on what of a book could not be read: its table of contents (by its path in the book),
    // the chapters left out, and the chapters kept with characters that could not be read.
    static QString unreadableNote(const QStringList& chapters, const std::optional<QString>& toc = std::nullopt,
        const QStringList& partlyUnreadable = {});

    // "https://" before a trimmed address that has no scheme; empty stays empty.
    static QString normalizedUrl(const QString& text);
    // A picked file's name without every ".<extension>" (the extension "epub" when it has none).
    static QString nameWithoutExtension(const QString& fileName);

    ImportSourceType source() const { return _source; }
    MaterialType materialType() const { return _type; }
    QString scope() const { return _scope; }
    std::optional<QString> category() const { return _category; }
    std::optional<QString> chosenFile() const { return _file; }
    std::optional<QString> newCoverFile() const { return _coverFile; }
    bool isBusy() const { return _busy; }
    QString errorText() const;

    QLineEdit* nameField() const { return _name; }
    QLineEdit* authorField() const { return _author; }
    QLineEdit* urlField() const { return _url; }
    QPlainTextEdit* descriptionField() const { return _description; }
    QComboBox* categoryBox() const { return _categoryBox; }
    MaterialCoverBox* coverBox() const { return _cover; }
    QPushButton* removeCoverButton() const { return _removeCover; }
    MaterialChoiceButton* bookSegment() const { return _bookSegment; }
    MaterialChoiceButton* articleSegment() const { return _articleSegment; }
    MaterialChoiceButton* localTab() const { return _localTab; }
    MaterialChoiceButton* urlTab() const { return _urlTab; }
    MaterialChoiceButton* personalSegment() const { return _personal; }
    MaterialChoiceButton* publicSegment() const { return _public; }
    QWidget* filePanel() const { return _filePanel; }
    QLabel* filePanelText() const { return _fileText; }
    QPushButton* clearFileButton() const { return _clearFile; }
    QPushButton* closeButton() const { return _close; }
    QPushButton* cancelButton() const { return _cancel; }
    QPushButton* confirmButton() const { return _confirm; }
    QProgressBar* progressBar() const { return _progress; }

    // The actions of the dialog, as its buttons and fields run them.
    QCoro::Task<> pickFile();
    QCoro::Task<> pickCover();
    QCoro::Task<> lookUpUrl();
    QCoro::Task<> save();

    QSize sizeHint() const override;
    HeldWork* heldWork() const { return _held; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setupLayout();
    QWidget* setupHeader();
    QWidget* setupCoverAndNames(QWidget* parent);
    QWidget* setupFilePanel(QWidget* parent);
    QWidget* setupUrlPanel(QWidget* parent);
    QWidget* setupActions();
    void fillFrom(const LearningMaterial& material);
    void setSource(ImportSourceType source);
    void setType(MaterialType type);
    void setScope(const QString& scope);
    void setBusy(bool busy);
    void setError(const QString& text);
    void clearFile();
    void removeNewCover();
    void refresh();
    void showCover();
    void showProgress(int done, int total);
    QCoro::Task<> loadCover(std::optional<QString> newFile, std::optional<QString> existing);
    void startPickFile();
    void startPickCover();
    void startLookUp();
    void startSave();
    // What the learner entered and has not saved, for their draft; none while it is as it opened.
    void setupHeldWork();
    Json enteredValues() const;
    std::optional<Json> heldEntries() const;
    void restoreEntries(const Json& draft);

    PageContext _context;
    LearnerWatcher _learner;
    HeldWork* _held = nullptr;
    // The entries as the dialog opened.
    Json _openedWith;
    std::optional<LearningMaterial> _material;
    ImportSourceType _source = ImportSourceType::localFile;
    MaterialType _type = MaterialType::book;
    std::optional<QString> _file;
    qint64 _fileSize = 0;
    std::optional<QString> _coverFile;
    std::optional<QString> _existingCover;
    std::optional<QString> _category;
    QString _scope = QStringLiteral("PERSONAL");
    bool _busy = false;
    int _coverGeneration = 0;

    QScrollArea* _scroll = nullptr;
    QWidget* _body = nullptr;
    QPushButton* _close = nullptr;
    MaterialCoverBox* _cover = nullptr;
    QPushButton* _removeCover = nullptr;
    QLineEdit* _name = nullptr;
    QLineEdit* _author = nullptr;
    QPlainTextEdit* _description = nullptr;
    MaterialChoiceButton* _bookSegment = nullptr;
    MaterialChoiceButton* _articleSegment = nullptr;
    MaterialChoiceButton* _localTab = nullptr;
    MaterialChoiceButton* _urlTab = nullptr;
    QWidget* _filePanel = nullptr;
    QLabel* _fileIcon = nullptr;
    QLabel* _fileText = nullptr;
    QLabel* _fileHint = nullptr;
    QPushButton* _clearFile = nullptr;
    QWidget* _urlPanel = nullptr;
    QLineEdit* _url = nullptr;
    BusySpinner* _urlSpinner = nullptr;
    QComboBox* _categoryBox = nullptr;
    MaterialChoiceButton* _personal = nullptr;
    MaterialChoiceButton* _public = nullptr;
    QLabel* _error = nullptr;
    QProgressBar* _progress = nullptr;
    QPushButton* _cancel = nullptr;
    QPushButton* _confirm = nullptr;
    BusySpinner* _confirmSpinner = nullptr;
};

} // namespace kestrine
