#pragma once
// Containers cut as a kill leaves them while they are written: the recovery copies of this version
// (their table never written whole) and those a writer of an earlier version left with their table
// waiting beside them.
#include "test_support.h"
#include "tw_binarydb.h"

#include <QFile>
#include <QString>
#include <QtEndian>

#include <gtest/gtest.h>

namespace cuttest {

// The index position and length a container's header gives.
inline void HeaderOf(const QByteArray &Container, qint64 &Pos, qint64 &Len)
{
    Pos = qFromLittleEndian<qint64>(Container.constData() + TBinaryDB::IndexPosOffset);
    Len = qFromLittleEndian<qint64>(Container.constData() + TBinaryDB::IndexLenOffset);
}

// Whole, a container's first Bytes bytes, with a header that gives no table (length 0), as a
// writer leaves it while it writes the stored files: what a kill leaves when Bytes are on the disk.
inline QByteArray CutAt(const QByteArray &Whole, qsizetype Bytes)
{
    QByteArray cut = Whole.left(Bytes);
    if (cut.size() >= TBinaryDB::IndexLenOffset + 8)
        qToLittleEndian<qint64>(0, cut.data() + TBinaryDB::IndexLenOffset);
    return cut;
}

// Writes Whole as Copy the way a writer of an earlier version left it when it was killed after it
// had put the copy's table beside it ("<copy>.qlmap_TMP", 0600) and before it moved it in: the
// stored files, and a header that gives their end and the length 0.
inline void WriteWithTableBeside(const QString &Copy, const QByteArray &Whole)
{
    qint64 pos = 0, len = 0;
    HeaderOf(Whole, pos, len);
    ASSERT_GT(len, 0);
    ASSERT_EQ(pos + len, Whole.size());
    const QString table = TBinaryDB::GetDataTempFileForBinary(Copy);
    qlmtest::WriteBytes(table, Whole.mid(pos, len));
    qlmtest::SetMode(table, 0600);
    qlmtest::WriteBytes(Copy, CutAt(Whole, qsizetype(pos)));
    qlmtest::SetMode(Copy, 0600);
}

} // namespace cuttest
