/*
 * Builds the spliced text as views, without copying any bytes.
 */
#include "ByteSplice.h"

std::vector<QByteArrayView> splicedPieces(QByteArrayView text, const std::vector<ByteSplice> &splices)
{
    std::vector<QByteArrayView> pieces;
    qsizetype pos = 0;
    for (const ByteSplice &splice : splices) {
        if (splice.from > pos)
            pieces.push_back(text.sliced(pos, splice.from - pos));
        if (!splice.text.isEmpty())
            pieces.push_back(QByteArrayView(splice.text));
        // pos skips the replaced bytes. For example, "abcdef" with the splice [1,3)→"X" gives "a",
        // "X", "def".
        pos = splice.to;
    }
    if (pos < text.size())
        pieces.push_back(text.sliced(pos));
    return pieces;
}
