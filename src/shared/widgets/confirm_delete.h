#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

class QWidget;

namespace kestrine {

class OverlayHost;

// Asks "确认删除" with `message` before something is deleted. True only when the learner chose
// "删除"; "取消", a tap outside or Escape give false.
QCoro::Task<bool> confirmDelete(OverlayHost& host, QString message);
// The same on the overlay host that serves `context`; false when there is none.
QCoro::Task<bool> confirmDelete(QWidget* context, QString message);

} // namespace kestrine
