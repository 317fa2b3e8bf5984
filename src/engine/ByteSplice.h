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
std::vector<QByteArrayView> splicedPieces(QByteArrayView text, const std::vector<ByteSplice> &splices);
