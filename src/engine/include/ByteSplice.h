#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

// A change of a text: its bytes [from, to) give way to text.
struct ByteSplice
{
    qsizetype from;
    qsizetype to;
    QByteArray text;
};

// The text with the splices made, which lie in order within it: runs of the text and the
// splices' own text, one after another, none empty. Valid while both live.
template <typename Splice>
std::vector<QByteArrayView> splicedPieces(QByteArrayView text, const std::vector<Splice> &splices)
{
    std::vector<QByteArrayView> pieces;
    qsizetype pos = 0;
    for (const Splice &splice : splices) {
        if (splice.from > pos)
            pieces.push_back(text.sliced(pos, splice.from - pos));
        if (!splice.text.isEmpty())
            pieces.push_back(QByteArrayView(splice.text));
        pos = splice.to;
    }
    if (pos < text.size())
        pieces.push_back(text.sliced(pos));
    return pieces;
}
