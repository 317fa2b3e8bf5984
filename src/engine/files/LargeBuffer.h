#pragma once

#include "HugePages.h"

#include <QByteArray>

// Memory for a whole file and its index, laid out in huge pages where the kernel has them.
namespace LargeBuffer {

using HugePages::adviseHugePages;
using HugePages::HugePage;
using HugePages::Threshold;
using HugePages::wholePages;
template <typename T>
using Allocator = HugePages::Allocator<T>;

// size bytes of undefined content.
QByteArray uninitialized(qsizetype size);

// How far the array can grow without moving. NOTE: capacity() also counts the room before the
// data that uninitialized() leaves, which resize() cannot use.
qsizetype roomToGrow(QByteArray &bytes);

} // namespace LargeBuffer
