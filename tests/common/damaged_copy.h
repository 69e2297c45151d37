#pragma once
// Damages an address file the way a disk fault does: the entry of its address stream names the
// bytes at a position that is no number (or none that fits). Only for tests that link the storage.
#include "tw_table.h"
#include "tw_tablefile.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

// Writes Position (start and size, as the table holds them) into the entry of the address stream
// of File, whose table has no password.
inline void SetStreamPosition(const QString &File, const QString &Position)
{
    const QString field = QStringLiteral("QLMQVBFILE");
    auto tf = std::make_unique<TCSVTableFile>(QString(), false, QStringLiteral(".qlmap"), false);
    tf->DBBinaryDelayOnNet = false;
    ASSERT_TRUE(tf->LoadFromFile(File, QString()));
    tf->BinaryDB->DelayOnNet = false;
    TCSVTableList *t = tf->TheTableList.first();
    QStringList parts = t->gfc(field, 0).split(QChar(0x0003));
    ASSERT_GE(parts.size(), 3);
    parts[2] = Position;
    t->sfc(field, parts.join(QChar(0x0003)), 0);
    ASSERT_TRUE(tf->SaveToFile(File, true, csvCompressed));
    tf->CloseBinaryFile();
}
