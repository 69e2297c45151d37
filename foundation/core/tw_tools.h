#pragma once
// Separated-field strings and text helpers used throughout the program.
// All positions and field numbers are 1-based; the functions keep no state.
// ShortenWithEllipsis needs a canvas and lives with the dialogs (foundation/), not here.
#include "qlm_error.h"
#include "tw_codepage.h"
#include "tw_guid.h"
#include "tw_qp.h"
#include "tw_stringlist.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QStringView>

class QIODevice;

// The separator characters and their one role each (Overview "Shared types and helpers").
inline constexpr QChar SepFields{0x0001};   // fields of an address-stream line, name lists, reminder parts
inline constexpr QChar SepItems{0x0002};    // items of a list-valued field; line break inside a value
inline constexpr QChar SepFileInfo{0x0003}; // parts of a stored-file entry
inline constexpr QChar SepRecord{0x0004};   // entries of a table record line, field-definition pairs
inline constexpr QChar SepKeyValue{0x0005}; // field number/column name from value; key=value line entries
inline constexpr QChar SepShortDef{0x0006}; // values of the short field-definition form
inline constexpr QChar SepSortKey{0x0007};  // parts of a sort key

// Raised by StrToInt and the other conversions ("'abc' ist kein gültiger Integerwert.").
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// ---------------------------------------------------------------- separated lines
int CountSepFields(QChar Delim, QStringView S);
QString GetSepField(QChar Delim, QStringView S, int Index);
void SetSepField(QChar Delim, QString &S, const QString &Value, int Index);
void ReplaceSepField(QChar Delim, QString &S, const QString &Value, int Index);
void DeleteSepField(QChar Delim, QString &S, int Index);
int IndexOfSepField(QChar Delim, QStringView S, QStringView Value); // -1 when absent
void SplitSepToList(QChar Delim, QStringView S, TStrings &List);     // adds; does not clear
void SplitSepToList(QChar Delim, QStringView S, QStringList &List);
QString JoinSepFields(const QStringList &Parts, QChar Delim);
void AppendSepValue(QChar Delim, QString &S, const QString &Item);
void AppendSepValueTerm(QChar Delim, QString &S, const QString &Item);

// Split once, for callers that need many fields of one line (GetSepField in a loop is quadratic):
// element k-1 is field k; as many elements as CountSepFields.
QStringList SplitSepFields(QChar Delim, QStringView S);
// The same without copying: views into S (valid while S lives unchanged).
QList<QStringView> SplitSepFieldViews(QChar Delim, QStringView S);

// Separated lines whose fields may hold the separator themselves (paths in a settings entry): a
// field that holds Delim, or begins with a quotation mark, is written in quotation marks with the
// inner ones doubled. A line without such a field is written and read exactly as the plain
// functions above write and read it, so entries stored before keep their meaning.
QString JoinQuotedSepFields(QChar Delim, const QStringList &Fields);
QStringList SplitQuotedSepFields(QChar Delim, QStringView S);
// Field Index (1-based) of such a line; empty when there is none.
QString GetQuotedSepField(QChar Delim, QStringView S, int Index);

// ---------------------------------------------------------------- key=value lines and lists
QString GetKeyedValue(const QString &Key, const QString &S, bool WithKey = false,
                      QChar Sep = SepKeyValue, QChar Assign = QLatin1Char('='));
void SetKeyedValue(const QString &Key, const QString &Value, QString &S, QChar Sep = SepKeyValue,
                   QChar Assign = QLatin1Char('='));
void ReplaceKeyedValue(const QString &Key, const QString &Value, QString &S, QChar Sep = SepKeyValue,
                       QChar Assign = QLatin1Char('='));
// Name matched after ASCII lower-casing (A-Z only).
QString ListGetKeyValue(const TStrings &List, const QString &Name, const QString &Default = QString());
// Name matched after locale lower-casing (Ä = ä).
void ListSetKeyValue(TStrings &List, const QString &Name, const QString &Value);

// ---------------------------------------------------------------- sequential reader
class TSequntialStrSearch {
public:
    TSequntialStrSearch(const QString &s, QChar ssep) { Init(s, ssep); }
    static TSequntialStrSearch *create(const QString &s, QChar ssep) { return new TSequntialStrSearch(s, ssep); }
    void Init(const QString &s, QChar ssep);
    bool Findnext(); // the token in strfound
    bool FindPrev(); // the token in strfound

    QString str;
    QString strfound;
    bool FirstFound = false;
    qint64 start = 0;
    qint64 stop = -1;
    qint64 ALen = 0;
    qint64 Index = 0;
    QChar sep;
    qint64 DownZeiger = 0;
    qint64 Upzeiger = 1;

private:
    bool m_upDone = false;   // forward reading exhausted
    bool m_downDone = false; // backward reading exhausted
};

// ---------------------------------------------------------------- text helpers
// Every occurrence of OldPattern replaced; MatchCase false: case-insensitive. Empty OldPattern: S.
QString ReplaceText(const QString &S, const QString &OldPattern, const QString &NewPattern, bool MatchCase);
QString LineBreaks(int Count); // Count line feeds; empty for Count <= 0
// Left + dots + Right of Total length; raises Exception("Gesamtlänge zu klein für die gegebenen Strings.").
QString PadWithDots(const QString &Left, const QString &Right, int Total);
QString IntToStr2(int N); // "05", "12", "0-3"
QString MakeValidFileName(const QString &S);
int PosWholeWord(const QString &SubStr, const QString &S, bool DigitsAreWordChars);
int PosWholeWordCI(const QString &SubStr, const QString &S);
int PosFrom(int Offset, const QString &S, const QString &SubStr);
int LastPos(const QString &SubStr, const QString &S);
int LastPosBefore(const QString &SubStr, const QString &S, int Before);
// "0,00 kb" ... "1,00 GB" with the decimal separator of FormatSettings (tw_settings; a comma
// before it is set); empty on any error.
QString FileSizeToStr(qint64 Bytes);
QString NewStrBuffer(); // 1024 blanks
// S without the characters up to code 32 (blanks and control characters) at both ends.
QString TrimControlChars(const QString &S);
// Message texts: "<tx1>", "<tx2>", ... replaced by Args[0], Args[1], ... (in that order, exact case),
// then "<cr>" by a carriage return (U+000D) and "<lf>" by a line feed (U+000A). Empty Text: empty.
QString ExpandMsgPlaceholders(const QString &Text, const QStringList &Args = QStringList());
// True when S converts to a date with the program's date settings (FormatSettings of tw_settings,
// "dd.mm.yyyy"; the German record before they are set), through TryStrToDate; never raises.
bool CheckDateStr(const QString &S);
// The date of S by the same rule; Default when S is not one.
QDate StrToDateDef(const QString &S, const QDate &Default = QDate());
// "yyyymmddhhnnss" -> "dd.mm.yyyy hh:nn:ss".
QString FormatStampStr(const QString &Stamp);

// Integer conversions in the manner of the runtime: leading/trailing blanks allowed, optional sign,
// "$" or "0x" for hexadecimal. StrToInt raises EConvertError.
int StrToInt(const QString &S);
int StrToIntDef(const QString &S, int Default);
bool TryStrToInt(const QString &S, int &Value);
qint64 StrToInt64(const QString &S);
qint64 StrToInt64Def(const QString &S, qint64 Default);

// Lower-/upper-casing that keeps the length (one UTF-16 unit -> one unit): "the locale's rules".
QString LowerCaseLocale(const QString &S);
QString UpperCaseLocale(const QString &S);
// A-Z / a-z only.
QString LowerCaseASCII(const QString &S);
QString UpperCaseASCII(const QString &S);

// ---------------------------------------------------------------- text files
bool IsValidUTF8(const QByteArray &Bytes);
// Kind 0 / 2 / 4 as the Part says; the default encoding (code page 1252) when the file is missing.
// Read errors of an existing file raise EOSError.
TTextEncoding DetectFileEncoding(const QString &FileName, int &Kind, bool &HasCRLF);
TTextEncoding DetectFileEncoding(const QString &FileName);
// Reads Stream line by line (LF, CR LF or CR end a line) with Encoding (no byte-order mark
// detection) and adds every line to List; the list is not cleared.
void LoadLinesFromStream(TStrings &List, QIODevice &Stream, const TTextEncoding &Encoding);
// Writes every item followed by a line feed with Encoding (no byte-order mark).
void SaveLinesToStream(const TStrings &List, QIODevice &Stream, const TTextEncoding &Encoding);
