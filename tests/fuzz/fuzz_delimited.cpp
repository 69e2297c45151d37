// Fuzz target: the delimited-text reader. Every record read, written again by the export's value
// writer and read back, must give the same values; anything else (or a crash) is a finding.
#include "fuzz_support.h"

#include "delimited_reader.h"
#include "export_csv.h"

#include <QByteArray>

#include <cstdio>
#include <cstdlib>

namespace {

bool comparable(const TDelimitedRecord &R)
{
    for (const TDelimitedField &f : R) {
        // Removing "/sb" may leave a new one behind ("//sbsb"); lone surrogates do not survive UTF-8.
        if (f.Value.contains(QLatin1String("/sb")))
            return false;
        for (QChar c : f.Value)
            if (c.isSurrogate())
                return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(Data), qsizetype(Size));
    for (const char sep : {';', ',', '\t'})
        for (const bool multiLine : {false, true}) {
            TDelimitedOptions o;
            o.Sep = QLatin1Char(sep);
            o.MultiLineCheck = multiLine;
            o.MaxRecordChars = 4096;
            QList<TDelimitedRecord> kept;
            QString text;
            for (const TDelimitedRecord &r : ReadDelimitedRecords(bytes, o)) {
                if (!comparable(r))
                    continue;
                QString line;
                for (qsizetype i = 0; i < r.size(); ++i) {
                    if (i)
                        line += o.Sep;
                    AppendCsvValue(line, r.at(i).Value, o.Sep, false);
                }
                bool content = false;
                for (QChar c : line)
                    content = content || c.unicode() > 32;
                if (!content)
                    continue; // a line of blanks is no record
                kept << r;
                text += line + QStringLiteral("\r\n");
            }
            o.MaxRecordChars = DefaultMaxRecordChars;
            const QList<TDelimitedRecord> again = ReadDelimitedRecords(QByteArray("\xEF\xBB\xBF") + text.toUtf8(), o);
            bool same = again.size() == kept.size();
            for (qsizetype i = 0; same && i < kept.size(); ++i) {
                same = again.at(i).size() == kept.at(i).size();
                for (qsizetype j = 0; same && j < kept.at(i).size(); ++j)
                    same = again.at(i).at(j).Value == kept.at(i).at(j).Value;
            }
            if (!same) {
                std::fprintf(stderr, "written and read again differs (separator %d, multi-line %d)\n", sep, int(multiLine));
                std::abort();
            }
        }
    return 0;
}
