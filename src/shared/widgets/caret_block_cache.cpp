#include "shared/widgets/caret_block_cache.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>

#include <memory>

namespace kestrine {

namespace {

template <typename Field> void keepShaped(Field* field)
{
    // The block whose layout keeps its glyphs, by number: a block of a document that changed may be
    // gone.
    auto kept = std::make_shared<int>(-1);
    QObject::connect(field, &Field::cursorPositionChanged, field, [field, kept] {
        const QTextBlock block = field->textCursor().block();
        if (block.blockNumber() == *kept) {
            return;
        }
        if (const QTextBlock old = field->document()->findBlockByNumber(*kept); old.isValid() && old.layout()) {
            old.layout()->setCacheEnabled(false);
        }
        if (block.isValid() && block.layout()) {
            block.layout()->setCacheEnabled(true);
        }
        *kept = block.blockNumber();
    });
}

} // namespace

void keepCaretBlockShaped(QTextEdit* field)
{
    keepShaped(field);
}

void keepCaretBlockShaped(QPlainTextEdit* field)
{
    keepShaped(field);
}

} // namespace kestrine
