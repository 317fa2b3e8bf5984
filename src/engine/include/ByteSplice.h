#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// A change of a text: its bytes [from, to) give way to text.
struct ByteSplice
{
    std::ptrdiff_t from;
    std::ptrdiff_t to;
    std::string text;
};

// A splice of whole lines: the lines [fromLine, toLine) give way to text. Their bytes [from, to)
// are known once the splice is part of a plan.
struct LineSplice : ByteSplice
{
    std::ptrdiff_t fromLine;
    std::ptrdiff_t toLine;
};

// The text with the splices made, which lie in order within it: runs of the text and the
// splices' own text, one after another, none empty. Valid while both live.
template <typename Splice>
std::vector<std::string_view> splicedPieces(std::string_view text, const std::vector<Splice> &splices)
{
    std::vector<std::string_view> pieces;
    std::size_t pos = 0;
    for (const Splice &splice : splices) {
        if (std::size_t(splice.from) > pos)
            pieces.push_back(text.substr(pos, std::size_t(splice.from) - pos));
        if (!splice.text.empty())
            pieces.push_back(splice.text);
        pos = std::size_t(splice.to);
    }
    if (pos < text.size())
        pieces.push_back(text.substr(pos));
    return pieces;
}
