#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// A change of a text: its bytes [from, to) give way to text.
template <typename Text>
struct SpliceOf
{
    std::ptrdiff_t from;
    std::ptrdiff_t to;
    Text text;
};
using ByteSplice = SpliceOf<std::string>;

// The text with the splices made, which lie in order within it: runs of the text and the
// splices' own text, one after another, none empty. Valid while both live.
template <typename Splice>
std::vector<std::string_view> splicedPieces(std::string_view text, const std::vector<Splice> &splices)
{
    std::vector<std::string_view> pieces;
    std::ptrdiff_t pos = 0;
    for (const Splice &splice : splices) {
        if (splice.from > pos)
            pieces.push_back(text.substr(std::size_t(pos), std::size_t(splice.from - pos)));
        if (splice.text.size() > 0)
            pieces.emplace_back(splice.text.data(), std::size_t(splice.text.size()));
        pos = splice.to;
    }
    if (std::size_t(pos) < text.size())
        pieces.push_back(text.substr(std::size_t(pos)));
    return pieces;
}
