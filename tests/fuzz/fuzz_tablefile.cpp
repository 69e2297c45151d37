// Fuzz target: a table file on its own: kind detection, the zlib and cipher layers (password "pw"
// when one is asked for) and the table text with its blocks, sections and records.
#include "fuzz_support.h"

#include "tw_tablefile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    FuzzAnswerPassword = Size % 16 != 0;
    const QString fn = FuzzScratchFile(QByteArray(reinterpret_cast<const char *>(Data), qsizetype(Size)), QStringLiteral(".tbl"));
    try {
        TCSVTableFile tf(QString(), true, QStringLiteral(".qlmap"), false);
        tf.LoadFromFile(fn, QString());
    } catch (const std::exception &) {
        // Errors of the readers pass on to the caller, which reports them.
    }
    return 0;
}
