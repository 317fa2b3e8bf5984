#pragma once

class QString;

// Hands an address to the desktop's default handler ("open").
void shellOpen(const QString &address);
