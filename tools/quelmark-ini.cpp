// quelmark-ini: the editor's INI engine from the shell, reading and writing through TIniFile.

#include "IniError.h"
#include "IniFiles.h"
#include "IniText.h"

#include <QString>
#include <QStringList>

#include <cstdio>
#include <exception>
#include <functional>
#include <map>
#include <string>

namespace {

const char *const kUsage =
    "Usage:\n"
    "  quelmark-ini sections FILE                  one section name per line\n"
    "  quelmark-ini keys FILE SECTION              key names, file order, repeats included\n"
    "  quelmark-ini get FILE SECTION KEY           the value; exit 1 when the key is missing\n"
    "  quelmark-ini values FILE SECTION            the key lines as the editor lists them\n"
    "  quelmark-ini set FILE SECTION KEY VALUE\n"
    "  quelmark-ini delete-key FILE SECTION KEY\n"
    "  quelmark-ini delete-section FILE SECTION\n"
    "  quelmark-ini --help\n"
    "\n"
    "Arguments are UTF-8 text. Output is UTF-8, one item per line. Errors go to standard error\n"
    "with exit status 2.\n";

// No value can hold a line break, so this default tells a missing key from an empty value.
const QString kMissing = QStringLiteral("\n");

void printLines(const QStringList &lines)
{
    for (const QString &line : lines) {
        const QByteArray bytes = line.toUtf8();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        std::fputc('\n', stdout);
    }
}

struct Command
{
    int arguments; // after the command's name
    std::function<int(TIniFile &, const QStringList &)> run;
};

const std::map<QString, Command> &commands()
{
    static const std::map<QString, Command> table = {
        { QStringLiteral("sections"), { 1, [](TIniFile &ini, const QStringList &) {
              QStringList names;
              ini.ReadSections(names);
              printLines(names);
              return 0;
          } } },
        { QStringLiteral("keys"), { 2, [](TIniFile &ini, const QStringList &a) {
              QStringList keys;
              ini.ReadSection(a[1], keys);
              printLines(keys);
              return 0;
          } } },
        { QStringLiteral("get"), { 3, [](TIniFile &ini, const QStringList &a) {
              const QString value = ini.ReadString(a[1], a[2], kMissing);
              if (value == kMissing)
                  return 1;
              printLines({ value });
              return 0;
          } } },
        { QStringLiteral("values"), { 2, [](TIniFile &ini, const QStringList &a) {
              QStringList lines;
              ini.ReadSectionValues(a[1], lines);
              printLines(lines);
              return 0;
          } } },
        { QStringLiteral("set"), { 4, [](TIniFile &ini, const QStringList &a) {
              ini.WriteString(a[1], a[2], a[3]);
              return 0;
          } } },
        { QStringLiteral("delete-key"), { 3, [](TIniFile &ini, const QStringList &a) {
              ini.DeleteKey(a[1], a[2]);
              return 0;
          } } },
        { QStringLiteral("delete-section"), { 2, [](TIniFile &ini, const QStringList &a) {
              ini.EraseSection(a[1]);
              return 0;
          } } },
    };
    return table;
}

int failure(const char *message, const std::string &reason)
{
    if (reason.empty())
        std::fprintf(stderr, "quelmark-ini: %s\n", message);
    else
        std::fprintf(stderr, "quelmark-ini: %s (%s)\n", message, reason.c_str());
    return 2;
}

int usageError()
{
    std::fputs(kUsage, stderr);
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList args;
    for (int i = 1; i < argc; ++i) {
        // Decoding would put U+FFFD in place of each bad byte: a write of text nobody typed.
        const QByteArrayView argument(argv[i]);
        if (!IniText::isValidUtf8(argument)) {
            std::fprintf(stderr, "quelmark-ini: Argument %d is not valid UTF-8 text.\n", i);
            return 2;
        }
        args.append(IniText::decode(argument, true)); // keeps a leading U+FEFF
    }
    if (args.size() == 1 && (args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h"))) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (args.isEmpty())
        return usageError();
    const auto command = commands().find(args[0]);
    if (command == commands().end() || args.size() != command->second.arguments + 1)
        return usageError();
    const QStringList operands = args.mid(1); // FILE, then the command's own
    try {
        TIniFile ini(operands[0]);
        const int status = command->second.run(ini, operands);
        if (std::fflush(stdout) != 0) {
            std::fputs("quelmark-ini: cannot write to standard output\n", stderr);
            return 2;
        }
        return status;
    } catch (const ReadError &error) {
        return failure(error.what(), error.reason());
    } catch (const WriteError &error) {
        return failure(error.what(), error.reason());
    } catch (const std::exception &error) {
        return failure(error.what(), std::string());
    }
}
