#pragma once
// The RC4 stream cipher (standard key schedule and output generator) over streams, and the
// network data blocks: a payload compressed in the zlib format at level 9 and then
// RC4-enciphered with the session key; the block holds nothing else.
//
// Uses: the older enciphered kinds of the table file, the enciphered stored files of the
// container (key: the file's MD5 text) and the network client (key: the session key).
//
// Routines that take a key text (QString) use its bytes in code page 1252, the program's 8-bit
// code page; the routines that take an 8-bit key (QByteArray) expect the caller to have made
// that conversion (RC4KeyBytes). Nothing here keeps shared state: the routines are also called
// on the network listener's worker thread.
//
// The in-place routines ("var Stream" of memory streams) take a QBuffer or a QByteArray and
// replace the whole content; a QBuffer is left at position 0.
#include <QByteArray>
#include <QString>

class QBuffer;
class QIODevice;

// The RC4 state: the permutation S and the counters i and j. It belongs to the caller.
struct TRC4State {
    quint8 S[256];
    quint8 i;
    quint8 j;
};

// The key bytes of a key text: the text in code page 1252 ("?" for characters the code page
// cannot hold), so the same text gives the same bytes on every save and load.
QByteArray RC4KeyBytes(const QString &Key);

// Key schedule; i and j are 0 afterwards. An empty key gives the schedule of the key byte 00.
void RC4Init(TRC4State &State, const QByteArray &Key);
// XORs Count bytes with the keystream, In and Out may be the same; i and j continue.
void RC4Crypt(TRC4State &State, const char *In, char *Out, qint64 Count);
// Sets Source and Dest to position 0, then reads Count bytes from Source, XORs each with the next
// keystream byte and writes it to Dest. A source with fewer than Count bytes raises Exception.
void RC4CryptStream(TRC4State &State, QIODevice &Source, QIODevice &Dest, qint64 Count);
// Fills the state (S, i and j) with zeros.
void RC4Wipe(TRC4State &State);

// Replace the content by its RC4 encipherment / decipherment under the key text (same size).
void EncryptStreamRC4(QBuffer &Stream, const QString &Key);
void DecryptStreamRC4(QBuffer &Stream, const QString &Key);
void EncryptStreamRC4(QByteArray &Data, const QString &Key);
void DecryptStreamRC4(QByteArray &Data, const QString &Key);

// Network data block: the content is replaced by the block made from it (zlib level 9, then
// RC4 under Key). An empty payload gives the 8-byte block enciphered from 78 DA 03 00 00 00 00 01.
void PackAndEncryptStream(QBuffer &Stream, const QString &Key);
void PackAndEncryptStream(QByteArray &Data, const QString &Key);
// The reverse: the content (a network data block) is replaced by the payload. An empty block
// gives an empty payload. A block that is not a complete zlib stream after deciphering (a wrong
// key, a damaged or cut-off block) raises Exception; the content has already been emptied then.
// So does a block that would unpack to more than ZInflateCap(its size, MaxNetBlockPayload): no
// more than that is ever allocated for it.
inline constexpr qint64 MaxNetBlockPayload = qint64(512) << 20; // a whole address file at most
void DecryptAndUnpackStream(QBuffer &Stream, const QString &Key);
void DecryptAndUnpackStream(QByteArray &Data, const QString &Key);

// The first Count bytes of Stream (fewer when it is shorter) deciphered with Key; Stream is read
// from position 0.
QByteArray DecryptHeadRC4(const QByteArray &Key, QIODevice &Stream, qint64 Count);
// True when the first bytes of Stream deciphered with Key equal Expected byte for byte; Stream
// stands at position 0 afterwards, whatever the answer.
bool CheckRC4Password(const QByteArray &Key, QIODevice &Stream, const QByteArray &Expected);
bool CheckRC4Password(const QByteArray &Key, const QByteArray &Data, const QByteArray &Expected);
// The header that the table file expects of its compressed, enciphered kinds (78 DA).
inline QByteArray RC4ExpectedZlibHeader() { return QByteArrayLiteral("\x78\xDA"); }
