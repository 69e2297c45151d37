#pragma once
// Shared pieces of the synchronisation tests: a clean open file, addresses, and the other file
// as text-stream lines in any field order.
#include "adr_dataunit.h"
#include "adr_lists.h"
#include "adr_recordline.h"
#include "adr_session.h"
#include "sync_compare.h"
#include "tw_settings.h"
#include "tw_tools.h"

#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

namespace synctest {

inline void StartDataLayerOnce()
{
    static bool done = false;
    if (!done) {
        InitSettingsUnit();
        InitDataUnit();
        done = true;
    }
}

inline void ResetOpenFile()
{
    StartDataLayerOnce();
    Session().Reset();
    SplitTextToList(Session().FileFieldList, QStringLiteral("ID;") + AdrFieldNamesText, QLatin1Char(';'));
    Session().FieldCaptions = DefaultFieldCaptions;
}

inline QStringList StandardFields()
{
    return AdrFieldNamesText.split(QLatin1Char(';'));
}

inline TAdresse AdrValue(int Id, const QString &Name, const QString &Vorname, const QString &Created)
{
    TAdresse a;
    a.ID = Id;
    a.Name = Name;
    a.Vorname = Vorname;
    a.Ort = QStringLiteral("Köln");
    a.CreateTime = Created;
    a.LastTime = Created;
    return a;
}

// A record for an address list, which owns it.
inline TAdresse *Adr(int Id, const QString &Name, const QString &Vorname, const QString &Created)
{
    return new TAdresse(AdrValue(Id, Name, Vorname, Created));
}

inline QString FieldNameLine(const QStringList &Fields)
{
    return (QStringList{QStringLiteral("ID")} + Fields).join(SepFields);
}

// The data line of an address in the given field order (values plain).
inline QString LineOf(const TAdresse &A, const QStringList &Fields)
{
    TExtFile e;
    e.ExtDataFields = Fields;
    for (const QString &n : Fields)
        e.DataMembers.push_back(AdrFieldIndexOf(n));
    return ExtCompareLine(&A, e);
}

// The other file's text stream: version record, field names, a category section, data lines.
inline QStringList StreamLines(const QStringList &Fields, const QStringList &DataLines,
                               const QString &Version = QStringLiteral("100"), const QByteArray &Password = {})
{
    return QStringList{MakeVersionRecord(Version, int(DataLines.size()), Password), FieldNameLine(Fields),
                       QStringLiteral("-@Mode:Kategorien"), QStringLiteral("Privat"), QStringLiteral("-@Mode:Datensatz")} +
           DataLines;
}

// An other file held in memory, header checked.
inline TExtFile ExtOf(const QStringList &Lines)
{
    TExtFile e;
    e.ExtLines = Lines;
    QString msg;
    EXPECT_EQ(CheckExtHeader(e, msg), TExtHeader::Ok) << msg.toStdString();
    return e;
}

inline void WriteFile(const QString &Path, const QByteArray &Bytes)
{
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(Bytes);
}

inline QByteArray ReadFile(const QString &Path)
{
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace synctest
