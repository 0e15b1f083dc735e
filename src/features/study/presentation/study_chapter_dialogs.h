#pragma once

#include "features/study/domain/study_models.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace kestrine {

class OverlayHost;
class StudyRepository;

// The editing dialogs of the study page. Each saves through the repository and shows a refusal
// inside the dialog; each answers true when it saved.
namespace study_dialogs {

// Shows the chapter's text; the cursor placed in it is where the chapter is cut.
QCoro::Task<bool> split(
    OverlayHost& host, std::shared_ptr<StudyRepository> repository, ChapterInfo chapter, QString documentContent);
QCoro::Task<bool> rename(OverlayHost& host, std::shared_ptr<StudyRepository> repository, ChapterInfo chapter);
// The whole document's title and text.
QCoro::Task<bool> revise(
    OverlayHost& host, std::shared_ptr<StudyRepository> repository, QString documentId, QString title, QString content);

// `text` as a text field shows it with one position per code unit: Qt makes a paragraph break of
// "\r\n" (and of a lone "\r"), so the "\r" of a pair becomes a zero-width space and a lone one "\n".
QString shownOneToOne(QString text);

} // namespace study_dialogs

} // namespace kestrine
