#include "features/vocabulary/presentation/vocabulary_word_text.h"

#include "features/vocabulary/domain/vocabulary_item.h"

namespace kestrine {

QString vocabularyPhoneticLine(const VocabularyItem& item)
{
    if (!item.phonetic || item.phonetic->isEmpty()) {
        return QString();
    }
    return *item.phonetic + QLatin1Char(' ') + item.pos.value_or(QString());
}

} // namespace kestrine
