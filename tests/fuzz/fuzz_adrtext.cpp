// Fuzz target: the address text stream in every encoding its byte-order mark names and every
// format its version record names (sections, record lines, the value scramble of old files).
#include "fuzz_support.h"

#include "adr_lists.h"
#include "adr_recordline.h"
#include "adr_textstream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(Data), qsizetype(Size));
    TAdrTextBody body;
    ReadAdrText(DecodeAdrText(bytes), body);
    ViewList.Clear();
    AdrList.Clear();
    VerwList.Clear();
    TableDefList.Clear();
    FilterList.Clear();
    FileFieldList.Clear();
    FileInfo = TFileVersionInfo();
    HighestAdrID = 0;
    return 0;
}
