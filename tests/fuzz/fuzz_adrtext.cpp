// Fuzz target: the address text stream in every encoding its byte-order mark names and every
// format its version record names (sections, record lines, the value scramble of old files).
#include "fuzz_support.h"

#include "adr_session.h"
#include "adr_textstream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(Data), qsizetype(Size));
    TAdrTextBody body;
    try {
        ReadAdrText(DecodeAdrText(bytes), body);
    } catch (const std::exception &) {
        // The reader raises for a version record it cannot read (a count that is no number); the
        // loader shows that message. Only a crash or a sanitizer report is a finding.
    }
    Session().Reset();
    return 0;
}
