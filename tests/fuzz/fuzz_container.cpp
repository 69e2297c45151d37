// Fuzz target: an address file as the loader opens it: the binary container, its internal table
// file (every storage kind, password "pw" when one is asked for) and the stored address stream.
#include "fuzz_support.h"

#include "tw_binarydb.h"
#include "tw_tablefile.h"

#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    FuzzAnswerPassword = Size % 16 != 0;
    const QString fn = FuzzScratchFile(QByteArray(reinterpret_cast<const char *>(Data), qsizetype(Size)), QStringLiteral(".qlmap"));
    QFile::remove(TBinaryDB::GetDataTempFileForBinary(fn)); // no repair from an earlier input
    try {
        TCSVTableFile tf(QString(), true, QStringLiteral(".qlmap"), false);
        if (tf.LoadFromFile(fn, QString()) && !tf.TheTableList.isEmpty() && tf.BinaryDB) {
            TPFileInfo pfi;
            pfi.SetPFileInfo(tf.TheTableList.first()->gfc(QStringLiteral("QLMQVBFILE"), 0));
            QByteArray stream;
            tf.BinaryDB->ExtractFileStreamFromStream(stream, pfi.start, pfi.size, pfi.md5);
        }
    } catch (const std::exception &) {
        // Errors of the readers pass on to the loader, which reports them.
    }
    return 0;
}
