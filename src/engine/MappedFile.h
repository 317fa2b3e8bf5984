#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

// A file's bytes mapped read-only rather than copied, for reads that look at a file once: they
// touch no fresh memory and copy nothing.
class MappedFile
{
public:
    // Nothing when the file does not exist; ReadError "Unable to read <path>" as FileAccess::read
    // gives it (a folder, a FIFO or a device is refused).
    static std::optional<MappedFile> open(const QString &path);

    ~MappedFile();
    MappedFile(MappedFile &&other) noexcept;
    MappedFile &operator=(MappedFile &&other) = delete;
    MappedFile(const MappedFile &) = delete;
    MappedFile &operator=(const MappedFile &) = delete;

    QByteArrayView bytes() const { return QByteArrayView(m_data, m_size); }

private:
    MappedFile(const char *data, qsizetype size);

    const char *m_data = nullptr; // null for an empty file, which cannot be mapped
    qsizetype m_size = 0;
};
