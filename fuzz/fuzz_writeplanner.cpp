// A one-shot set planned on the scan's excerpt against the same set planned on the document's
// index: the bytes written, or the refusal, must be the same.
//
// The input is split into a text and operations as FuzzInput.h tells. The operations are then
// read as up to 16 sets, each
//   set = section key value    each chosen as FuzzInput::name() chooses a name: section among
//                              the document's sections, key among that section's keys, value
//                              among that key's value
// (the reads have their own differential target, fuzz_streamscan). Each set is planned twice on
// the scan: over the bytes in memory, and over an in-memory file read in chunks of 1 to 61 bytes
// (but at least a 64th of the text), chosen by the text's size.

#include "FuzzInput.h"
#include "IniDocument.h"
#include "WritePlanner.h"
#include "WrittenBytes.h"

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void failure(const char *what, const QByteArray &bytes, const QString &section, const QString &key)
{
    std::fprintf(stderr, "fuzz_writeplanner: %s\nsection: %s\nkey: %s\nbytes: %s\n", what, section.toUtf8().constData(),
                 key.toUtf8().constData(), bytes.toPercentEncoding(" []=;#").constData());
    std::abort();
}

using WrittenBytes::written;

void compareSet(const IniDocument &doc, WritePlanner &scan, WritePlanner &fileScan, const QString &section,
                const QString &key, const QString &value)
{
    const QByteArray planned = written([&] { return doc.planValue(section, key, value); },
                                       [](const IniEdit &edit) { return edit.pieces(); });
    const QByteArray scanned = written([&] { return scan.planValue(section, key, value); },
                                       [&](const std::vector<WritePlanner::Splice> &splices) { return scan.pieces(splices); });
    if (scanned != planned) {
        std::fprintf(stderr, "value: %s\nplanned: %s\nscanned: %s\n", value.toUtf8().constData(),
                     planned.toPercentEncoding(" []=;#").constData(), scanned.toPercentEncoding(" []=;#").constData());
        failure("the set's bytes differ", doc.bytes(), section, key);
    }
    QByteArray result;
    const QByteArray fromFile = written([&] { return fileScan.planValue(section, key, value); },
                                        [&](const std::vector<WritePlanner::Splice> &splices) {
                                            result = FuzzInput::spliced(doc.bytes(), splices);
                                            return std::vector<std::string_view>{ WrittenBytes::viewOf(result) };
                                        });
    if (fromFile != planned) {
        std::fprintf(stderr, "value: %s\nplanned: %s\nfrom the file: %s\n", value.toUtf8().constData(),
                     planned.toPercentEncoding(" []=;#").constData(), fromFile.toPercentEncoding(" []=;#").constData());
        failure("the set planned on the file differs", doc.bytes(), section, key);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput::noteSize(size);
    FuzzInput::Input input = FuzzInput::split(data, size);
    const IniDocument doc(input.text);
    WritePlanner scan(doc.bytes());
    const FuzzInput::MemoryFile file(doc.bytes());
    WritePlanner fileScan(file.fd, FuzzInput::chunkFor(doc.bytes()));
    const QStringList sections = doc.sectionNames();
    for (int query = 0; query < 16 && !input.operations.atEnd(); ++query) {
        const QString section = FuzzInput::name(input.operations, [&] { return sections; });
        const QString key = FuzzInput::name(input.operations, [&] { return doc.keyNames(section); });
        const QString value = FuzzInput::name(input.operations, [&] { return QStringList{ doc.value(section, key).value_or(QString()) }; });
        compareSet(doc, scan, fileScan, section, key, value);
    }
    return 0;
}
