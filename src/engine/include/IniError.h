#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

// Root of every error this program reports; what() is the text the user reads, in UTF-8.
class IniError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A section name, key name or value that the file cannot hold as given; the file is untouched.
class RefusedWrite : public IniError
{
public:
    using IniError::IniError;
};

// A plan of many changes refused as a whole because one of them would be refused; what() is
// that change's reason. Nothing is written.
class RefusedChange : public RefusedWrite
{
public:
    RefusedChange(std::size_t change, const std::string &reason)
        : RefusedWrite(reason)
        , m_change(change)
    {
    }
    // Which change, counted from 0 in the order given.
    std::size_t change() const { return m_change; }

private:
    std::size_t m_change;
};

// A plan refused because a section or key that one change requires is not in the file.
class MissingItem : public RefusedChange
{
public:
    MissingItem(std::size_t change, bool sectionFound)
        : RefusedChange(change, sectionFound ? "no such key" : "no such section")
        , m_sectionFound(sectionFound)
    {
    }
    // Whether the section was there and only the key was missing.
    bool sectionFound() const { return m_sectionFound; }

private:
    bool m_sectionFound;
};

// The file exists but could not be read: "Unable to read <path>".
class ReadError : public IniError
{
public:
    using IniError::IniError;
    ReadError(const std::string &message, const std::string &reason)
        : IniError(message)
        , m_reason(reason)
    {
    }
    // The system's account of the failure ("Permission denied"); may be empty.
    const std::string &reason() const { return m_reason; }

private:
    std::string m_reason;
};

// The file could not be written: "Unable to write to <path>"; it is left as it was.
class WriteError : public IniError
{
public:
    using IniError::IniError;
    WriteError(const std::string &message, const std::string &reason)
        : IniError(message)
        , m_reason(reason)
    {
    }
    // The system's account of the failure ("No space left on device"); may be empty.
    const std::string &reason() const { return m_reason; }

private:
    std::string m_reason;
};
