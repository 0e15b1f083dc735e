#pragma once

#include "shared/markdown/code/code_highlighter.h"
#include "shared/markdown/math/math_types.h"

#include <QList>
#include <QString>
#include <QTextCharFormat>

class QTextCursor;

namespace kestrine {

// Pieces the renderer puts into a document, both while it builds and when a late answer of the
// math worker replaces a placeholder.

// A typeset formula at the cursor: its picture as a formula object on the text's baseline, or its TeX
// error as text with the source as its tooltip, or (a formula not typeset: too long, or stopped) its
// source with the sentence saying why as the tooltip, both in the error colour. `source` is what a
// copy of it gives ("$x^2$").
void insertMathPicture(QTextCursor& cursor, const MathPicture& picture, const QTextCharFormat& base,
    const QString& source, const QString& key);

// Code text at the cursor in `base`, with the highlighted runs coloured from the one table; a long
// line goes on in blocks of its own as insertMarkdownText's does. Returns how many blocks it continued.
int insertCodeText(QTextCursor& cursor, const QString& code, const QTextCharFormat& base, const QList<CodeRun>& runs);

} // namespace kestrine
