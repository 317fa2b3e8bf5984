#pragma once

#include <QString>

// Standard input as a file that IniFileOnDisk can read: its bytes, read to the end, in an anonymous
// in-memory file. Its path lasts as long as the object.
class StandardInput
{
public:
    StandardInput(); // throws ReadError "Unable to read standard input"
    ~StandardInput();
    StandardInput(const StandardInput &) = delete;
    StandardInput &operator=(const StandardInput &) = delete;

    const QString &path() const { return m_path; }

private:
    int m_fd = -1;
    QString m_path;
};
