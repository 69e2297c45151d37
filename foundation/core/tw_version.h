#pragma once
// The version record "@tw-VER@" at the head of every address text stream.
#include <QByteArray>
#include <QString>

// Fields of the record line (separator U+0001, no trailing separator).
inline const QString VerRecordMarker = QStringLiteral("@tw-VER@");
inline const QString VerProgID = QStringLiteral("QLM21");
inline const QString VerProgVersion = QStringLiteral("100");
inline const QString VerFileVersion = QStringLiteral("100");       // address file, ".qvb"
inline const QString VerFileVersionMobile = QStringLiteral("90");  // copy for the mobile app
inline const QString VerSystem = QStringLiteral("Win32");          // written on every platform
inline const QString VerNetUse = QStringLiteral("NetUse");
inline const QString VerOnlyNetUse = QStringLiteral("OnlyNetUse");

// 8-bit text members hold code page 1252 bytes (AnsiToUnicode / UnicodeToAnsi).
struct TFileVersionInfo {
    QByteArray ProgID;
    QByteArray ProgVersion;
    QByteArray FileVersion;
    QByteArray System;
    QByteArray Password; // field 7 as stored (scrambled); the loader replaces it by the plain one
    QString PassWordUtf8; // not touched by the parser
    QByteArray NetUse;
    QByteArray OnlyNetUse;
};

// True when S is a version record; then Info and RecordCount are filled. False leaves both.
// RecordCount becomes field 6 (0 when it is empty) and is left as it was when the record has fewer
// than six fields; a non-empty field 6 that is not an integer raises EConvertError. The loader
// keeps the count of the open file in its session (VerRecordCount) and compares it with the
// records read.
bool ParseVersionRecord(const QString &S, TFileVersionInfo &Info, int &RecordCount);

// Password scrambling: byte i (1-based) + i when writing, - i when reading, both modulo 256
// (so that every password survives the round trip exactly).
QByteArray ScramblePassword(const QByteArray &Plain);
QByteArray UnscramblePassword(const QByteArray &Scrambled);

// The text form of field 7 (Left to the implementer: codes past 255). Scrambling wraps modulo 256,
// so a scrambled byte can be a control character: 01 would split the record, 0A/0D the stream's
// line. The text form therefore writes a scrambled byte b < 0x20 as the character U+0100 + b
// (Ā..ğ, none of them a code page 1252 character) and every other byte as its code page 1252
// character; reading maps U+0100..U+011F back to 00..1F and the rest through code page 1252.
// Every password thus survives writing and reading exactly.
QString PasswordFieldText(const QByteArray &Scrambled);
QByteArray PasswordFieldBytes(const QString &FieldText);

// The record line as this program writes it (fields 1 to 7):
// "@tw-VER@" #1 "QLM21" #1 "100" #1 FileVersion #1 "Win32" #1 RecordCount #1 scrambled password,
// the scrambled password in its text form (PasswordFieldText).
QString MakeVersionRecord(const QString &FileVersion, int RecordCount, const QByteArray &PlainPassword);
