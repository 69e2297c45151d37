// Texts written into shared blocks: each reads back as written, lives on after its writer and its
// block's other texts, and a change to one text never reaches another.
#include "tw_sharedtext.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>

TEST(SharedText, TextsReadBackAsWrittenAndOutliveTheirWriterAndNeighbours)
{
    QStringList wanted;
    wanted << QString() << QStringLiteral("Müller, Anna##") << QString(5000, QLatin1Char('x')) << QStringLiteral("ß");
    for (int i = 0; i < 20000; ++i) // several blocks
        wanted << QStringLiteral("Name %1, Vorname#%2#").arg(i).arg(i % 7);
    QStringList texts;
    {
        auto writer = std::make_unique<TSharedTextWriter>();
        for (const QString &w : wanted)
            texts << writer->Add(w);
    }
    ASSERT_EQ(texts.size(), wanted.size());
    EXPECT_TRUE(texts[0].isNull());
    for (qsizetype i = 0; i < texts.size(); ++i) {
        ASSERT_EQ(texts[i], wanted[i]) << i;
        // The terminator every QString text has.
        ASSERT_EQ(texts[i].utf16()[texts[i].size()], 0) << i;
    }
    // Dropping most texts of a block leaves the others intact.
    for (qsizetype i = 4; i < texts.size(); i += 2)
        texts[i] = QString();
    for (qsizetype i = 5; i < texts.size(); i += 2)
        ASSERT_EQ(texts[i], wanted[i]) << i;
}

TEST(SharedText, ChangingOneTextLeavesTheOthersAlone)
{
    TSharedTextWriter writer;
    QString a = writer.Add(u"Anna");
    const QString b = writer.Add(u"Bert");
    const QString c = writer.Add(u"Carla");
    a.append(QStringLiteral("-Lena"));
    a[0] = QLatin1Char('E');
    QString d = c;
    d.chop(2);
    EXPECT_EQ(a, QStringLiteral("Enna-Lena"));
    EXPECT_EQ(b, QStringLiteral("Bert"));
    EXPECT_EQ(c, QStringLiteral("Carla"));
    EXPECT_EQ(d, QStringLiteral("Car"));
    EXPECT_EQ(writer.Add(u"Dora"), QStringLiteral("Dora"));
    EXPECT_EQ(b, QStringLiteral("Bert"));
}

TEST(SharedText, ASliceOfABlockSharesItsBuffer)
{
    const QString block = QStringLiteral("Name") + QChar(0) + QStringLiteral("Ort") + QChar(0);
    const QString name = SharedSlice(block, QStringView(block).first(4));
    const QString place = SharedSlice(block, QStringView(block).mid(5, 3));
    EXPECT_EQ(name, QStringLiteral("Name"));
    EXPECT_EQ(place, QStringLiteral("Ort"));
    EXPECT_EQ(place.constData(), block.constData() + 5);
    EXPECT_TRUE(SharedSlice(block, QStringView()).isNull());
    // Raw data has no buffer to share: the slice is a copy.
    static const char16_t raw[] = u"Feld\0";
    const QString rawBlock = QString::fromRawData(reinterpret_cast<const QChar *>(raw), 4);
    const QString copy = SharedSlice(rawBlock, QStringView(rawBlock));
    EXPECT_EQ(copy, QStringLiteral("Feld"));
    EXPECT_NE(copy.constData(), rawBlock.constData());
}
