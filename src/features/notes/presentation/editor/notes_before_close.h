#pragma once

// What the notes need before the program ends: the open editors write what they hold, a text that
// still cannot be written makes the close ask first, and an end that asks nobody (the desktop
// session ending, a request from outside) keeps such texts in the recovery folder for the next run.

#include <QPointer>

#include <qcoro/qcorotask.h>

#include <chrono>

namespace kestrine {

class OverlayHost;
class ProviderContainer;

namespace notes_before_close {

// The question's texts.
inline const QString kTitle = QStringLiteral("保存失败");
inline const QString kRetry = QStringLiteral("重试");
inline const QString kQuitUnsaved = QStringLiteral("不保存退出");
inline const QString kCancel = QStringLiteral("取消");

// How long a close waits for the open editors' saves before it treats what is left as not written.
inline constexpr std::chrono::milliseconds kWriteLimit { 10000 };

} // namespace notes_before_close

// Whether an open editor holds text its file does not, or the text of a failed save waits.
bool notesHoldUnwrittenText(ProviderContainer& container);

// Has every open editor write what it holds; then, while a note's text could not be written, asks
// on `overlays` ("保存失败": 重试 / 不保存退出 / 取消). True when the window may close: everything was
// written, or the learner chose to quit without it (without `overlays` nobody can be asked, and the
// texts go to the recovery folder first); false for 取消.
QCoro::Task<bool> notesReadyToClose(QPointer<ProviderContainer> container, QPointer<OverlayHost> overlays);

// Tries every failed save again: the open editors' and the texts kept after a switch. True when no
// failed text is left.
QCoro::Task<bool> retryFailedNoteSaves(QPointer<ProviderContainer> container);

// The program ends without asking: every text that is not in its note file is written to the
// recovery folder now, on this thread (a locked note's under its own key). The number written.
int rescueUnwrittenNotes(ProviderContainer& container);

} // namespace kestrine
