#pragma once

#include "core/navigation/page_context.h"
#include "core/session/account_guard.h"
#include "core/session/learner_watcher.h"

#include <QImage>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSlider;

namespace kestrine {

class DiscussRemoteService;
class NotePublishCover;

// "发布笔记": title, description, markdown content, tags, an optional cover, the note type and the
// price; "发布" uploads the chosen cover when it has no address yet, creates the note and closes
// the page. Nothing entered is stored. One publish runs at a time: while it runs the button is
// disabled and a second press does nothing. A publish goes out, cover and note, for the learner who
// pressed "发布" (the guard of the key the page's watcher handed, taken then): when another learner
// takes the session meanwhile, what is left is not sent, and a cover uploaded for one learner is
// uploaded again for another.
class NotePublishPage final : public QWidget {
    Q_OBJECT
public:
    NotePublishPage(PageContext context, std::optional<QString> title = std::nullopt,
        std::optional<QString> description = std::nullopt, std::optional<QString> content = std::nullopt,
        QWidget* parent = nullptr);
    ~NotePublishPage() override;
    Q_DISABLE_COPY_MOVE(NotePublishPage)

    static constexpr int kMaxPrice = 199;
    static constexpr int kContentMaxLines = 8;

    QLineEdit* titleField() const { return _title; }
    QLineEdit* descriptionField() const { return _description; }
    QPlainTextEdit* contentField() const { return _content; }
    QLineEdit* tagsField() const { return _tags; }
    NotePublishCover* cover() const { return _cover; }
    QComboBox* typeBox() const { return _type; }
    QSlider* priceSlider() const { return _price; }
    QLabel* priceValue() const { return _priceValue; }
    QPushButton* publishButton() const { return _publish; }

    // The note type: "SINGLE" or "PACKAGE".
    QString noteType() const;
    // The chosen cover file, empty without one; the address of its upload, empty before one.
    const QString& coverFile() const { return _coverFile; }
    const QString& coverAddress() const { return _coverAddress; }
    bool isUploading() const { return _uploading; }
    bool isPublishing() const { return _publishing; }

private:
    QWidget* setupForm();
    QWidget* setupPriceRow(QWidget* parent);
    void fitContentHeight();
    void pickCover();
    QCoro::Task<> runPickCover();
    QCoro::Task<> loadCoverImage(QString path);
    void removeCover();
    // True when an address is held afterwards. Uploads for `account` through `service`.
    QCoro::Task<bool> uploadCover(AccountGuard account, std::shared_ptr<DiscussRemoteService> service);
    void publish();
    QCoro::Task<> runPublish();
    void setUploading(bool uploading);
    void setPublishing(bool publishing);
    void showSnackBar(const QString& text);

    PageContext _context;
    QLineEdit* _title = nullptr;
    QLineEdit* _description = nullptr;
    QPlainTextEdit* _content = nullptr;
    QLineEdit* _tags = nullptr;
    NotePublishCover* _cover = nullptr;
    QComboBox* _type = nullptr;
    QSlider* _price = nullptr;
    QLabel* _priceValue = nullptr;
    QPushButton* _publish = nullptr;

    QString _coverFile;
    QString _coverAddress;
    // The learner the cover address was uploaded for.
    AccountGuard _coverFor;
    // Who presses "发布": read when pressed.
    LearnerWatcher _learner;
    bool _uploading = false;
    bool _publishing = false;
};

} // namespace kestrine
