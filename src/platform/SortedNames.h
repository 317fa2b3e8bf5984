#pragma once

#include <QStringList>

// Names in alphabetical order without regard to case; equal names keep their order.
// One collation for every sorted list of section names, so the tab tools agree.
QStringList sortedWithoutCase(const QStringList &names);
