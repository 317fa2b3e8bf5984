// The scan of one-shot reads against the document's index: every answer must be the same.
//
// The input is split into a text and operations as FuzzInput.h tells (the flags byte chooses
// the index width). The operations are then read as up to 16 queries, each
//   query = section key value    each chosen as FuzzInput::name() chooses a name: section
//                                among the document's sections, key among that section's keys,
//                                value among that key's value
// and each query asks both for: whether the section exists, its key names, the key's value
// (and whether the lookup found the section), its key lines with their distinct flag, and the
// bytes that setting the value would write (or the same refusal). Section names are compared
// once per input, before the queries.

#include "FuzzInput.h"
#include "IniDocument.h"
#include "IniError.h"
#include "IniScan.h"

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void failure(const char *what, const QByteArray &bytes, const QString &section, const QString &key)
{
    std::fprintf(stderr, "fuzz_scan: %s\nsection: %s\nkey: %s\nbytes: %s\n", what, section.toUtf8().constData(),
                 key.toUtf8().constData(), bytes.toPercentEncoding(" []=;#").constData());
    std::abort();
}

QStringList decodedAll(const IniScan &scan, const std::vector<QByteArrayView> &names)
{
    QStringList out;
    for (QByteArrayView name : names)
        out.append(scan.decoded(name));
    return out;
}

QByteArray joined(const std::vector<QByteArrayView> &pieces)
{
    QByteArray bytes;
    for (QByteArrayView piece : pieces)
        bytes.append(piece);
    return bytes;
}

// The bytes a set writes, "unchanged", or its refusal.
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

void compareSet(const IniDocument &doc, const IniScan &scan, const QString &section, const QString &key,
                const QString &value)
{
    const QByteArray planned = written([&] { return doc.planValue(section, key, value); },
                                       [](const IniEdit &edit) { return edit.pieces(); });
    const QByteArray scanned = written([&] { return scan.planValue(section, key, value); },
                                       [&](const std::vector<IniScan::Splice> &splices) { return scan.pieces(splices); });
    if (scanned != planned) {
        std::fprintf(stderr, "value: %s\nplanned: %s\nscanned: %s\n", value.toUtf8().constData(),
                     planned.toPercentEncoding(" []=;#").constData(), scanned.toPercentEncoding(" []=;#").constData());
        failure("the set's bytes differ", doc.bytes(), section, key);
    }
}

void compareQuery(const IniDocument &doc, const IniScan &scan, const QString &section, const QString &key)
{
    auto check = [&](bool ok, const char *what) {
        if (!ok)
            failure(what, doc.bytes(), section, key);
    };
    const bool hasSection = doc.hasSection(section);
    check(scan.hasSection(section) == hasSection, "hasSection differs");
    check(decodedAll(scan, scan.keyNames(section)) == doc.keyNames(section), "keyNames differ");
    const IniScan::Lookup lookup = scan.value(section, key);
    const std::optional<QString> value = doc.value(section, key);
    check(lookup.value.has_value() == value.has_value(), "value found or missing differs");
    check(!value || scan.decoded(*lookup.value) == *value, "value differs");
    check(lookup.sectionFound == hasSection, "the lookup's section differs");
    QStringList scanned{ QStringLiteral("given") };
    QStringList indexed{ QStringLiteral("given") };
    const bool scannedDistinct = scan.appendKeyLines(section, scanned);
    check(scannedDistinct == doc.appendKeyLines(section, indexed), "distinct key lines differ");
    check(scanned == indexed, "key lines differ");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput::noteSize(size);
    FuzzInput::Input input = FuzzInput::split(data, size);
    const IniDocument doc(input.text);
    const IniScan scan(doc.bytes());
    const QStringList sections = doc.sectionNames();
    if (decodedAll(scan, scan.sectionNames()) != sections)
        failure("sectionNames differ", doc.bytes(), QString(), QString());
    for (int query = 0; query < 16 && !input.operations.atEnd(); ++query) {
        const QString section = FuzzInput::name(input.operations, [&] { return sections; });
        const QString key = FuzzInput::name(input.operations, [&] { return doc.keyNames(section); });
        const QString value = FuzzInput::name(input.operations, [&] { return QStringList{ doc.value(section, key).value_or(QString()) }; });
        compareQuery(doc, scan, section, key);
        compareSet(doc, scan, section, key, value);
    }
    return 0;
}
