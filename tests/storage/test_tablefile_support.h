#pragma once
// Shared helpers of the table-file tests: a small address file built the way the program builds
// one, and a full save of it through a work file.
#include "tw_binarydb.h"
#include "tw_tablefile.h"
#include "tw_workfile.h"

#include <QByteArray>
#include <QFile>
#include <QString>

namespace tftest {
inline QByteArray ReadAll(const QString &Name)
{
    QFile f(Name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

inline bool WriteFile(const QString &Name, const QByteArray &Data)
{
    QFile f(Name);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(Data) == Data.size();
}

// A table file with the table "Adressen" of three fields and Rows records.
inline TCSVTableList *AddSampleTable(TCSVTableFile &tf, int Rows, const QString &Name = QStringLiteral("Adressen"))
{
    TCSVTableList *t = tf.CreateNewTableFromString(QStringLiteral("Name as string, Ort, Notiz as memo"), Name, QLatin1Char(','));
    for (int i = 0; i < Rows; ++i) {
        const int r = t->AddNewRecord();
        t->sfc(QStringLiteral("Name"), QStringLiteral("Müller %1").arg(i), r);
        t->sfc(QStringLiteral("Ort"), QStringLiteral("Köln"), r);
    }
    return t;
}

// Saves an address container to Target the way the program does: a new container in a work file
// beside the target holding Payload as its one stored file, the table "FileTable" pointing at
// it, the table text moved in, then the work file renamed over the target.
inline void SaveContainer(const QString &Target, const QByteArray &Payload, const QString &Password)
{
    RemoveStaleWorkFiles(Target);
    QString work;
    try {
        TCSVTableFile tf(QString(), false, QStringLiteral(".qlmap"), false);
        TCSVTableList *t = tf.CreateNewTableFromString(QStringLiteral("FileName as string, QLMQVBFILE as files"),
                                                       QStringLiteral("FileTable"), QLatin1Char(','));
        tf.PassWord = Password;
        const TDBFiletype kind = Password.isEmpty() ? csvCompressed : csvCompressedAES;
        tf.BinaryDB = std::make_unique<TBinaryDB>(QString(), false, !Password.isEmpty());
        tf.IsBinary = true;
        tf.BinaryDB->fsBinary = CreateWorkFile(Target, work);
        tf.Filename = work;
        tf.BinaryDB->DBBinary = work;
        tf.BinaryDB->DBBinaryExt = QStringLiteral(".qlmap");
        tf.BinaryDB->InitializeNewDBStream();
        const int row = t->AddNewRecord();
        t->sfc(QStringLiteral("FileName"), Target, row);
        QByteArray data = Payload;
        qint64 start = -1, size = 0;
        if (!tf.BinaryDB->AddFileStreamToStream(data, start, size, QString()))
            throw Exception(QStringLiteral("Der Adressdatenstream konnte nicht gespeichert werden."));
        TPFileInfo info;
        info.datei = Target + QStringLiteral(".qvb");
        info.datum = QStringLiteral("01.01.2026 10:00:00");
        info.start = start;
        info.size = size;
        info.Ssize = QString::number(size);
        info.UpdateFileInfo();
        t->sfc(QStringLiteral("QLMQVBFILE"), info.data, row);
        if (!tf.SaveToFile(work, true, kind))
            throw Exception(QStringLiteral("Die interne Containertabelle konnte nicht gespeichert werden."));
        tf.CloseBinaryFile();
    } catch (...) {
        if (!work.isEmpty()) {
            QFile::remove(TBinaryDB::GetDataTempFileForBinary(work));
            QFile::remove(work);
        }
        throw;
    }
    ReplaceFileKeepMode(work, Target);
}

// Loads an address container and returns its stored file; False when anything fails.
inline bool LoadContainer(const QString &Name, const QString &Password, QByteArray &Payload)
{
    TCSVTableFile tf(QString(), true, QStringLiteral(".qlmap"), false);
    if (!tf.LoadFromFile(Name, Password) || !tf.BinaryDB || tf.TheTableList.size() != 1)
        return false;
    TPFileInfo info;
    info.SetPFileInfo(tf.TheTableList[0]->gfc(QStringLiteral("QLMQVBFILE"), 0));
    return tf.BinaryDB->ExtractFileStreamFromStream(Payload, info.start, info.size, info.md5);
}
} // namespace tftest
