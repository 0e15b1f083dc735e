#pragma once

#include "core/navigation/page_context.h"
#include "core/providers/provider_container.h"
#include "core/session/learner_key.h"
#include "features/community/domain/discuss_note.h"

#include <QDateTime>

#include "core/design_system/widgets/app_card.h"

#include <qcoro/qcorotask.h>

class QLabel;
class QToolButton;

namespace kestrine {

class ElidedLabel;
class FeedImportButton;
class NetworkImageView;

// One published note in the community feed: cover, meta line with price, title, description,
// author with the actions, and age. A tap opens the note; the comment action opens its comments;
// the import button copies it into the learner's library.
class FeedNoteCard final : public AppCard {
    Q_OBJECT
public:
    // `learner`: the key the feed page was told of, whose library an import goes to.
    FeedNoteCard(DiscussNote note, PageContext context, LearnerKey learner, QWidget* parent = nullptr);
    ~FeedNoteCard() override;
    Q_DISABLE_COPY_MOVE(FeedNoteCard)

    const DiscussNote& note() const { return _note; }

    // "合集 · B1 · 科技 · 约240词 · 2分钟阅读", the items that apply.
    static QString metaLine(const DiscussNote& note);
    // "¥12" (rounded to a whole number) for a paid note, else "免费".
    static QString priceText(const DiscussNote& note);
    // The description, else the content without "#", "*", ">" and line feeds, trimmed.
    static QString descriptionText(const DiscussNote& note);

    ElidedLabel* titleLabel() const { return _title; }
    ElidedLabel* metaLabel() const { return _meta; }
    ElidedLabel* descriptionLabel() const { return _description; }
    QLabel* priceLabel() const { return _price; }
    QLabel* ageLabel() const { return _age; }
    FeedImportButton* importButton() const { return _import; }
    QToolButton* commentButton() const { return _comment; }
    QToolButton* favouriteButton() const { return _favourite; }
    NetworkImageView* cover() const { return _cover; }
    NetworkImageView* avatar() const { return _avatar; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setupCover();
    QWidget* setupBody();
    QWidget* setupMetaLine(QWidget* parent);
    QWidget* setupActionRow(QWidget* parent);
    void showImportStatus();
    void openNote(bool comments);
    void showFavourite();
    void startImport();
    QCoro::Task<> runImport();
    void showSnackBar(const QString& text);

    DiscussNote _note;
    PageContext _context;
    LearnerKey _learner;
    NetworkImageView* _cover = nullptr;
    ElidedLabel* _meta = nullptr;
    QLabel* _price = nullptr;
    ElidedLabel* _title = nullptr;
    ElidedLabel* _description = nullptr;
    NetworkImageView* _avatar = nullptr;
    ElidedLabel* _author = nullptr;
    QToolButton* _favourite = nullptr;
    FeedImportButton* _import = nullptr;
    QToolButton* _comment = nullptr;
    QLabel* _age = nullptr;
    ProviderSubscription _importSubscription;
    bool _pressed = false;
};

} // namespace kestrine
