#pragma once

// The text of a code block as the HTML markdown writer takes it from a preformatted element or a
// code paragraph.

#include "core/html/markdown_writer/markdown_characters.h"

#include <QString>
#include <QStringView>

#include <utility>

namespace kestrine::markdown_writer {

// The text of a code block: a preformatted element's text as it is (each <br> and each block
// inside it ending a line), or a code paragraph's (class "code"), whose lines are its <br>s: its
// white space as a browser shows it, but the spaces at the start of a line kept.
class MwCodeText final {
public:
    explicit MwCodeText(bool paragraph)
        : _paragraph(paragraph)
    {
    }

    void text(QStringView text)
    {
        if (!_paragraph) {
            mwAppend(_out, text);
            return;
        }
        for (const QChar c : text) {
            if (!mwIsSpace(c)) {
                if (_started) {
                    _out.append(_feed ? QStringView(u" ") : QStringView(_space));
                } else {
                    _out.append(_space);
                }
                _space.clear();
                _feed = false;
                _started = true;
                _out.append(c);
            } else if (mwIsFeed(c)) {
                // At the start of a line only the spaces after the source's last line break indent it.
                if (_started) {
                    _feed = true;
                } else {
                    _space.clear();
                }
            } else {
                _space.append(c == QChar(0xA0) ? QChar(u' ') : c);
            }
        }
    }

    void lineBreak()
    {
        _out.append(u'\n');
        _space.clear();
        _feed = false;
        _started = false;
    }

    // A block inside: its edges end a line, none when one ended there already.
    void edge()
    {
        if (!_out.isEmpty() && !_out.endsWith(u'\n')) {
            lineBreak();
        }
    }

    QString take() { return std::exchange(_out, {}); }

private:
    bool _paragraph;
    QString _out;
    QString _space;
    bool _feed = false;
    bool _started = false;
};

} // namespace kestrine::markdown_writer
