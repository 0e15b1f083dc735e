#pragma once

#include <QString>

namespace kestrine {

struct VocabularyItem;

// The phonetic, a blank and the part of speech; "" when the phonetic is empty.
QString vocabularyPhoneticLine(const VocabularyItem& item);

} // namespace kestrine
