#pragma once
// Shared pieces of the exchange tests: sample addresses and golden-file comparison.
#include "adr_record.h"
#include "test_support.h"

#include <QFile>
#include <QList>
#include <QString>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace exchtest {

inline const QChar Br(0x0002);

// Three addresses with umlauts, a multi-line Info, markup and RTF control characters.
inline std::vector<std::unique_ptr<TAdresse>> SampleAdrs()
{
    std::vector<std::unique_ptr<TAdresse>> v;
    auto a = std::make_unique<TAdresse>();
    a->ID = 1;
    a->Name = QStringLiteral("Müller");
    a->Vorname = QStringLiteral("Jürgen");
    a->Plz = QStringLiteral("50667");
    a->Ort = QStringLiteral("Köln");
    a->Telefon1 = QStringLiteral("+49 (221) 12-34");
    a->Handy = QStringLiteral("0171 1");
    a->eMail = QStringLiteral("j@example.org");
    a->Info = QStringLiteral("Zeile 1") + Br + QStringLiteral("Zeile 2; mit Semikolon");
    a->CreateTime = QStringLiteral("20240315143005");
    v.push_back(std::move(a));
    auto b = std::make_unique<TAdresse>();
    b->ID = 2;
    b->Name = QStringLiteral("Smith & <b>Söhne</b>");
    b->Vorname = QStringLiteral("\"Ann\"");
    b->Ort = QStringLiteral("C:\\{Pfad}");
    b->Zusatz = QStringLiteral("Łódź €");
    v.push_back(std::move(b));
    auto c = std::make_unique<TAdresse>();
    c->ID = 3;
    c->Name = QStringLiteral("Gelöscht");
    c->Deleted = 1;
    v.push_back(std::move(c));
    return v;
}

inline QList<const TAdresse *> Ptrs(const std::vector<std::unique_ptr<TAdresse>> &V)
{
    QList<const TAdresse *> r;
    for (const auto &p : V)
        r << p.get();
    return r;
}

inline QByteArray ReadData(const QString &Name)
{
    QFile f(qlmtest::dataFile(Name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << Name.toStdString();
    return f.readAll();
}

// Compares bytes with a golden file, line by line first for a readable difference. With
// QLM_WRITE_GOLDEN set the file is written instead (for a reviewed change of a format).
inline void ExpectGolden(const QByteArray &Got, const QString &Name)
{
    if (qEnvironmentVariableIsSet("QLM_WRITE_GOLDEN")) {
        QFile f(qlmtest::dataFile(Name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Got);
        return;
    }
    const QByteArray want = ReadData(Name);
    const QList<QByteArray> g = Got.split('\n');
    const QList<QByteArray> w = want.split('\n');
    for (qsizetype i = 0; i < std::max(g.size(), w.size()); ++i)
        EXPECT_EQ(g.value(i).toHex(' ').toStdString() + " | " + g.value(i).toStdString(),
                  w.value(i).toHex(' ').toStdString() + " | " + w.value(i).toStdString())
            << Name.toStdString() << " line " << i + 1;
    EXPECT_EQ(Got, want) << Name.toStdString();
}

} // namespace exchtest

namespace exchtest {

// A few hundred addresses with every field filled from a fixed sequence: umlauts, characters
// of code page 1252 only, letters beyond Latin-1 and beyond the first plane, markup, quotes,
// separators, backslashes, braces, tabs, line breaks (code 2) and blanks at either end, so a
// writer that is rewritten for speed can be held to the bytes of the one before.
inline std::vector<std::unique_ptr<TAdresse>> VariedAdrs(int Count = 300)
{
    static const QStringList parts = {
        QStringLiteral("Müller"), QStringLiteral("Jörg"), QStringLiteral("Straße 7"), QStringLiteral("Łódź"),
        QStringLiteral("€ 12,50"), QStringLiteral("„Zitat“ – …"), QStringLiteral("山田太郎"), QStringLiteral("😀 Gruß"),
        QStringLiteral("Smith & <b>Söhne</b>"), QStringLiteral("\"Ann\""), QStringLiteral("a;b,c"),
        QStringLiteral("C:\\{Pfad}\\neu"), QStringLiteral("Tab\tTab"), QStringLiteral("  blank  "),
        QStringLiteral("+49 (0)30 987654-0"), QStringLiteral("x@example.org"), QStringLiteral("Yılmaz"),
        QStringLiteral("Œuvre Šíma Žofie"), QStringLiteral("12345"), QStringLiteral("0.0.00"), QStringLiteral("ß")};
    std::vector<std::unique_ptr<TAdresse>> v;
    quint32 seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    for (int i = 0; i < Count; ++i) {
        auto a = std::make_unique<TAdresse>();
        a->ID = i + 1;
        for (int f = 0; f < AdrFieldCount; ++f) {
            QString value = parts.at(next() % parts.size());
            if (next() % 4 == 0)
                value += Br + parts.at(next() % parts.size());
            if (next() % 9 == 0)
                value.clear();
            value += QString::number(i);
            a->SetValue(f, value);
        }
        a->Deleted = i % 17 == 0 ? 1 : 0;
        v.push_back(std::move(a));
    }
    return v;
}

// Golden files of large outputs are kept compressed (qCompress) and compared as ExpectGolden does.
inline void ExpectGoldenCompressed(const QByteArray &Got, const QString &Name)
{
    if (qEnvironmentVariableIsSet("QLM_WRITE_GOLDEN")) {
        QFile f(qlmtest::dataFile(Name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(qCompress(Got, 9));
        return;
    }
    const QByteArray want = qUncompress(ReadData(Name));
    ASSERT_FALSE(want.isEmpty()) << Name.toStdString();
    if (Got == want)
        return;
    const QList<QByteArray> g = Got.split('\n');
    const QList<QByteArray> w = want.split('\n');
    for (qsizetype i = 0; i < std::max(g.size(), w.size()); ++i)
        if (g.value(i) != w.value(i)) {
            ADD_FAILURE() << Name.toStdString() << " line " << i + 1 << ":\n got  " << g.value(i).toHex(' ').toStdString()
                          << "\n want " << w.value(i).toHex(' ').toStdString();
            break;
        }
    EXPECT_EQ(Got.size(), want.size()) << Name.toStdString();
}

} // namespace exchtest
