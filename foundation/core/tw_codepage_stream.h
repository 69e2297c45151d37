#pragma once
// Decoding a long text in a code page piece by piece (the readers of large files).
#include <QByteArray>
#include <QString>

// Decodes a code page block by block: a character cut by the end of a block is completed by the
// next one (Last: the end of the text, where a cut character is read byte by byte).
class TCodePageStream {
public:
    explicit TCodePageStream(const QByteArray &IconvName);
    ~TCodePageStream();
    TCodePageStream(const TCodePageStream &) = delete;
    TCodePageStream &operator=(const TCodePageStream &) = delete;
    bool IsValid() const; // False when iconv does not know the name
    QString Decode(const QByteArray &Block, bool Last);

private:
    void *m_cd;
    QByteArray m_carry;
};
