#pragma once

#include <QByteArray>

// A change of a text: its bytes [from, to) give way to text.
struct ByteSplice
{
    qsizetype from;
    qsizetype to;
    QByteArray text;
};
