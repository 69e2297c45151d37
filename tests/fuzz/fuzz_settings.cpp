// Fuzz target: the settings file. Reading, writing and reading again must give the same sections,
// keys and values; anything else is a finding (the program stops).
#include "fuzz_support.h"

#include "tw_inifile.h"

#include <QStringList>

#include <cstdio>
#include <cstdlib>

namespace {
const QString Extra = QStringLiteral("FuzzZusatz");

QStringList Snapshot(const TIniFile &Ini)
{
    QStringList all;
    for (const QString &sec : Ini.ReadSections()) {
        if (sec.compare(Extra, Qt::CaseInsensitive) == 0)
            continue; // the section written to force the write
        QStringList values;
        Ini.ReadSectionValues(sec, values);
        all << QLatin1Char('[') + sec + QLatin1Char(']') << values;
    }
    return all;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    const QString fn = FuzzScratchFile(QByteArray(reinterpret_cast<const char *>(Data), qsizetype(Size)), QStringLiteral(".cfg"));
    QStringList before;
    try {
        TIniFile ini(fn);
        before = Snapshot(ini);
        ini.WriteString(Extra, QStringLiteral("k"), ini.ReadString(Extra, QStringLiteral("k"), QString()) + QLatin1Char('1'));
        ini.UpdateFile();
    } catch (const std::exception &) {
        return 0;
    }
    const TIniFile again(fn);
    if (Snapshot(again) != before) {
        std::fprintf(stderr, "settings read -> write -> read changed the content\n");
        std::abort();
    }
    return 0;
}
