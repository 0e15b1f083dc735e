#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace kestrine {

// A word category: its stored key and its label.
struct CategoryInfo {
    QString key;
    QString label;

    // The nine categories, in the order the book offers them.
    static const std::vector<CategoryInfo>& all();
    // The label of the category whose key is exactly `key`; an unlisted key gives itself, none "".
    static QString labelOf(const std::optional<QString>& key);
};

// A frequency band: its stored key and its label.
struct FrequencyInfo {
    QString key;
    QString label;

    // High, medium and low, in this order.
    static const std::vector<FrequencyInfo>& all();
    static QString labelOf(const std::optional<QString>& key);
};

// A learning status: its stored key, its label and its colour (ARGB).
struct VocabularyStatus {
    QString key;
    QString label;
    QRgb color = 0;

    // New, review, mastered and error, in this order.
    static const std::vector<VocabularyStatus>& all();
    // The entry whose key is `key`; any other key reads as "new".
    static const VocabularyStatus& of(const QString& key);
};

// One saved word of the vocabulary book, as the book shows it.
struct VocabularyItem {
    qint64 id = 0;
    // The notes article the word was saved from; 0 or less: none.
    qint64 articleId = 0;
    QString word;
    std::optional<QString> phonetic;
    std::optional<QString> pos;
    std::optional<QString> meaningCn;
    std::optional<QString> definitionEn;
    std::optional<QString> category;
    std::optional<QString> frequency;
    QString status;
    QString note;

    QString frequencyLabel() const { return FrequencyInfo::labelOf(frequency); }
    QString categoryLabel() const { return CategoryInfo::labelOf(category); }
    const VocabularyStatus& statusInfo() const { return VocabularyStatus::of(status); }

    bool operator==(const VocabularyItem&) const = default;
};

// A list of words. Implicitly shared, so a list of the whole book is handed on without a copy.
using VocabularyList = QList<VocabularyItem>;

} // namespace kestrine
