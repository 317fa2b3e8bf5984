#pragma once

#include "IniError.h"

#include <QByteArray>

#include <string_view>
#include <vector>

// What a plan writes, as one text that two plans can be compared by; the tests and the fuzzers
// share it.
namespace WrittenBytes {

inline QByteArray joined(const std::vector<std::string_view> &pieces)
{
    QByteArray bytes;
    for (std::string_view piece : pieces)
        bytes.append(piece.data(), qsizetype(piece.size()));
    return bytes;
}

// The bytes written, "unchanged", or "refused: " and why.
template <typename Plan, typename Pieces>
QByteArray written(Plan plan, Pieces pieces)
{
    try {
        const auto edit = plan();
        return edit ? joined(pieces(*edit)) : QByteArray("unchanged");
    } catch (const RefusedWrite &refused) {
        return QByteArray("refused: ") + refused.what();
    }
}

} // namespace WrittenBytes
