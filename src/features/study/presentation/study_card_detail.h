#pragma once

#include "features/study/domain/study_models.h"

#include <qcoro/qcorotask.h>

#include <memory>

namespace kestrine {

class Navigator;
class OverlayHost;
class StudyRepository;

// The dialog of one study card: the quote, its context, where it came from and when it is due,
// the learner's meaning or translation (saved as typed), the way back to the passage in the
// reader, and deleting the card. Answers true when the meaning was saved.
QCoro::Task<bool> openStudyCardDetail(
    OverlayHost& host, Navigator* navigator, std::shared_ptr<StudyRepository> repository, CardInfo card);

} // namespace kestrine
