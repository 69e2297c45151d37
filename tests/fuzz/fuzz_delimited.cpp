// Fuzz target: the delimited-text reader. Every record read, written again by the export's value
// writer and read back, must give the same values; the text cut into stretches of whole records
// and read stretch by stretch (as the import reads on several threads) must give the same records
// and the same error; anything else (or a crash) is a finding.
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

bool sameRecords(const QList<TDelimitedRecord> &A, const QList<TDelimitedRecord> &B)
{
    if (A.size() != B.size())
        return false;
    for (qsizetype i = 0; i < A.size(); ++i) {
        if (A.at(i).size() != B.at(i).size())
            return false;
        for (qsizetype j = 0; j < A.at(i).size(); ++j)
            if (A.at(i).at(j).Value != B.at(i).at(j).Value || A.at(i).at(j).Quoted != B.at(i).at(j).Quoted)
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
            QString error;
            const QList<TDelimitedRecord> records = ReadDelimitedRecords(bytes, o, &error);
            for (const qsizetype chunk : {qsizetype(1), qsizetype(13)}) {
                QString chunkError;
                if (!sameRecords(ReadDelimitedRecords(bytes, o, &chunkError, chunk), records) || chunkError != error) {
                    std::fprintf(stderr, "read in chunks of %d differs (separator %d, multi-line %d)\n", int(chunk), sep,
                                 int(multiLine));
                    std::abort();
                }
            }
            QList<TDelimitedRecord> kept;
            QString text;
            for (const TDelimitedRecord &r : records) {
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
