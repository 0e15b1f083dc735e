/*
 * Builds filler text one word at a time from a fixed word list, each pick drawn from the caller's
 * generator, so an equal seed and an equal order of calls give equal text.
 */
#pragma once

#include <QRandomGenerator>
#include <QString>
#include <QStringList>

namespace kestrine::bench {

// Prose from a small vocabulary, so that generated books and pages compress and parse about as
// real text does.
inline QString benchProse(QRandomGenerator& random, int words)
{
    // The list is split on the first call and kept for later ones.
    static const QStringList vocabulary = QStringLiteral(
        "the of and to a in that it was he for on are as with his they at be this from I have or by one had not "
        "but what all were when we there can an your which their said if do will each about how up out them then "
        "she many some so these would other into has more her two like him see time could no make than first "
        "been its who now people my made over did down only way find use may water long little very after words "
        "called just where most know get through back much before go good new write our used me man too any day "
        "same right look think also around another came come work three word must because does part even place")
                                              .split(QLatin1Char(' '));
    // A count of zero or less makes no draw and gives an empty string.
    QString text;
    for (int i = 0; i < words; ++i) {
        if (i > 0) {
            text += QLatin1Char(' ');
        }
        text += vocabulary.at(int(random.bounded(vocabulary.size())));
    }
    return text;
}

} // namespace kestrine::bench
