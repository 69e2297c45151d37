// Fuzz target: a vCard file as the import reads it (every card into a record, both for the file
// import and for the address window), then the records written as cards and read once more. A
// record must always come back as a card the reader takes.
#include "fuzz_support.h"

#include "adr_vcard.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(Data), qsizetype(Size));
    const QList<TVCard> cards = ParseVCards(bytes);
    QStringList lines;
    for (const TVCard &card : cards) {
        TAdresse file, window;
        VCardToAdr(card, TVCardTarget::FileImport, &file, QStringLiteral("Import"), QStringLiteral("20260101120000"));
        VCardToAdr(card, TVCardTarget::NewAddress, &window);
        AdrToVCard(lines, &file);
    }
    LooksLikeWebPage(bytes);
    if (ParseVCards(VCardFileBytes(lines)).size() != cards.size())
        std::abort();
    return 0;
}
