// Fuzz target: what the network client takes from the server: a notification line (its first
// line; also run through the line scrambler) and the data block behind it (RC4 and zlib), applied
// to a small open server file as the listener and the polling would apply it.
#include "fuzz_support.h"

#include "adr_session.h"
#include "net_notify.h"
#include "netcom.h"
#include "qlm_error.h"
#include "session_hooks.h"
#include "tw_rc4.h"
#include "tw_scrambler.h"
#include "tw_tools.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(Data), qsizetype(Size));
    const qsizetype lf = bytes.indexOf('\n');
    const QString line = QString::fromUtf8(lf < 0 ? bytes : bytes.left(lf));
    const QByteArray block = lf < 0 ? QByteArray() : bytes.mid(lf + 1);
    const QString key = QStringLiteral("QLMSTANDIN") + QStringLiteral("r 10.15");
    UnscrambleText(line, key);

    const QString cmd = GetKeyedValue(QStringLiteral("cmd"), line);
    QString blockText;
    if (!block.isEmpty()) {
        try {
            blockText = NetBlockText(UnpackNetBlock(block, key, qint64(64) << 20));
        } catch (const Exception &) {
            blockText.clear();
        }
        QByteArray copy = block;
        try {
            DecryptAndUnpackStream(copy, key);
        } catch (const Exception &) {
        }
    }
    if (!IsKnownNotification(cmd))
        return 0;
    TAdrSession &session = Session();
    session.NetworkMode = true;
    static const bool hooks = [] {
        NetNotifyHooks().CloseAdrFile = [] { return true; };
        return true;
    }();
    (void)hooks;
    for (int id = 1; id <= 3; ++id) {
        auto *a = new TAdresse;
        a->ID = id;
        a->Name = QStringLiteral("Name%1").arg(id);
        a->Kategorie = QStringLiteral("Kunden");
        session.AdrList.Add(a);
    }
    session.HighestAdrID = 3;
    try {
        ProcessServerMessage(line, blockText);
    } catch (const std::exception &) {
        // The receivers report a failed notification; only a crash is a finding.
    }
    session.Reset();
    return 0;
}
