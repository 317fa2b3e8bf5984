// The streaming scan against the document's index: every answer must be the same, whatever
// the size of the chunks the file is read in.
//
// The input is split into a text and operations as FuzzInput.h tells. The text is written to
// an in-memory file; the first operations byte c chooses the chunk size, 1 + c % 64 bytes for
// c < 192, else 64 << (c % 8) (but at least a 64th of the text, so that a long text stays
// quick), so that lines and characters cross chunk ends everywhere. The operations are then
// read as up to 16 queries, each
//   query = section key        each chosen as FuzzInput::name() chooses a name: section among
//                              the document's sections, key among that section's keys
// and each query asks both for: whether the section exists, its key names, the key's value
// (and whether the lookup found the section), and its key lines with their distinct flag; once
// as the editor names sections and once as the tool does, whose "" names the keys above the
// first header.
// Section names, the character set and the UTF-16 mark are compared once per input. Names go
// to the scan as UTF-8; an unpaired surrogate as the bytes it would take, which are not UTF-8.

#include "FuzzInput.h"
#include "IniDocument.h"
#include "IniText.h"
#include "StreamScan.h"
#include "TextEncoding.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

[[noreturn]] void failure(const char *what, const QByteArray &bytes, std::size_t chunk, const QString &section,
                          const QString &key)
{
    std::fprintf(stderr, "fuzz_streamscan: %s\nchunk: %zu\nsection: %s\nkey: %s\nbytes: %s\n", what, chunk,
                 section.toUtf8().constData(), key.toUtf8().constData(), bytes.toPercentEncoding(" []=;#").constData());
    std::abort();
}

void appendUtf8(char32_t c, std::string &out)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// The name as a caller hands it over; an unpaired surrogate is encoded as if it were a code point.
std::string callerUtf8(const QString &name)
{
    std::string out;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        if (c.isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            appendUtf8(QChar::surrogateToUcs4(c, name[i + 1]), out);
            ++i;
        } else {
            appendUtf8(c.unicode(), out);
        }
    }
    return out;
}

QString text(StreamScan &scan, std::string_view stored)
{
    std::string scratch;
    const std::string_view utf8 = scan.utf8(stored, scratch);
    return IniText::decode(utf8, true);
}

QStringList sectionNames(StreamScan &scan)
{
    QStringList names;
    scan.sectionNames([&](std::string_view name) { names.append(text(scan, name)); });
    return names;
}

void compareQuery(const IniDocument &doc, StreamScan &scan, std::size_t chunk, const QString &section,
                  const QString &key, EmptyName emptyName)
{
    auto check = [&](bool ok, const char *what) {
        if (!ok)
            failure(what, doc.bytes(), chunk, section, key);
    };
    const std::string sectionUtf8 = callerUtf8(section);
    const std::string keyUtf8 = callerUtf8(key);
    const bool hasSection = doc.hasSection(section, emptyName);
    check(scan.hasSection(sectionUtf8, emptyName) == hasSection, "hasSection differs");
    QStringList keys;
    scan.keyNames(sectionUtf8, [&](std::string_view name) { keys.append(text(scan, name)); }, emptyName);
    check(keys == doc.keyNames(section, emptyName), "keyNames differ");
    const StreamScan::Lookup lookup = scan.value(sectionUtf8, keyUtf8, emptyName);
    const std::optional<QString> value = doc.value(section, key, emptyName);
    check(lookup.value.has_value() == value.has_value(), "value found or missing differs");
    check(!value || text(scan, *lookup.value) == *value, "value differs");
    check(lookup.sectionFound == hasSection, "the lookup's section differs");
    QStringList scanned;
    const bool scannedDistinct = scan.keyLines(sectionUtf8, [&](std::string_view name, std::string_view value) {
        scanned.append(text(scan, name) + u'=' + text(scan, value));
    }, emptyName);
    QStringList indexed;
    check(scannedDistinct == doc.appendKeyLines(section, indexed, emptyName), "distinct key lines differ");
    check(scanned == indexed, "key lines differ");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput::noteSize(size);
    FuzzInput::Input input = FuzzInput::split(data, size);
    const IniDocument doc(input.text);
    const quint8 c = input.operations.next();
    const std::size_t chosen = c < 192 ? 1 + c % 64 : std::size_t(64) << (c % 8);
    const std::size_t chunk = std::max(chosen, std::size_t(doc.bytes().size()) / 64);
    const FuzzInput::MemoryFile file(doc.bytes());
    StreamScan scan = StreamScan::ofFile(file.fd, chunk);
    if (scan.encoding() != TextEncoding::of(std::string_view(doc.bytes().constData(), size_t(doc.bytes().size()))))
        failure("the kind of text differs", doc.bytes(), chunk, QString(), QString());
    const QStringList sections = doc.sectionNames();
    if (sectionNames(scan) != sections)
        failure("sectionNames differ", doc.bytes(), chunk, QString(), QString());
    if (scan.isUtf8() != doc.isUtf8())
        failure("isUtf8 differs", doc.bytes(), chunk, QString(), QString());
    for (int query = 0; query < 16 && !input.operations.atEnd(); ++query) {
        const QString section = FuzzInput::name(input.operations, [&] { return sections; });
        const QString key = FuzzInput::name(input.operations, [&] { return doc.keyNames(section, EmptyName::TopKeys); });
        // The editor's empty name and the tool's.
        compareQuery(doc, scan, chunk, section, key, EmptyName::Nothing);
        compareQuery(doc, scan, chunk, section, key, EmptyName::TopKeys);
    }
    return 0;
}
