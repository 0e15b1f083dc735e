#pragma once

#include "core/providers/provider_container.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QToolButton;

namespace kestrine {

class NotesLibraryPageState;

// The note's markdown as text to read aloud: images, links and code spans become a blank, heading
// and quote marks at line starts and the characters "*_~" go, runs of white space become one blank.
QString notesPlainText(const QString& markdown);

// The read-aloud control of the editor column. It shows the shared speech state (a stop icon while
// anything speaks, here or in a reader); a tap stops that speech, or reads the open note from the
// selection's start (else from the beginning) to its end.
class NotesReadButton final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotesReadButton)

public:
    NotesReadButton(NotesLibraryPageState* state, QWidget* parent = nullptr);
    ~NotesReadButton() override;

    QToolButton* button() const { return _button; }
    QCoro::Task<> onTapped();

private:
    void refresh();
    void onPressed();

    QPointer<NotesLibraryPageState> _state;
    QToolButton* _button;
    ProviderSubscription _speech;
    bool _speaking = false;
};

} // namespace kestrine
