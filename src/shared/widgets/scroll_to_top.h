#pragma once

class QObject;
class QScrollArea;

namespace kestrine {

// Scrolls `area` back to its top in 300 ms with an ease-out curve (a tab chosen again, for one);
// the animation belongs to `owner`.
void animateScrollToTop(QScrollArea* area, QObject* owner);

} // namespace kestrine
