// Finding missing linked files and re-pointing links of all addresses, on temporary files.
#include "adr_lists.h"
#include "adr_record.h"
#include "linkfields.h"
#include "linkrepair.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Runs the check for missing files and the re-pointing of links against real files in a temporary
// folder. File() creates a file and returns its path, and Adr() adds an address linking to such
// paths to the shared list. The tests then call the function on the whole list and look at three
// things: the returned counts, the fields of the addresses and the files on disk.
class LinkRepairTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tmp.isValid()); }

    QString File(const QString &Name, const QByteArray &Bytes = "x")
    {
        const QString p = tmp.filePath(Name);
        // Opening a file for writing does not create its folder, so names such as "Docs/sub/b.txt"
        // need this first.
        QDir().mkpath(QFileInfo(p).path());
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Bytes);
        return p;
    }
    TAdresse *Adr(const QStringList &Docs, const QStringList &Pics, int Deleted = 0)
    {
        auto *a = new TAdresse;
        // Taken before the address is added, so the first one gets 1.
        a->ID = list.Count() + 1;
        QStringList items;
        for (const QString &d : Docs)
            items << d + LinkDateSep + QStringLiteral("01.02.2020");
        a->DocFiles = JoinLinkItems(items);
        a->PicturePath = JoinLinkItems(Pics);
        a->Deleted = Deleted;
        list.Add(a);
        return a;
    }

    // The folder is deleted with its contents when the fixture is destroyed, including files a
    // test moved within it.
    QTemporaryDir tmp;
    TAdrList list;
};

TEST_F(LinkRepairTest, CheckCountsEveryMissingFileOfLiveAddresses)
{
    const QString there = File(QStringLiteral("da.txt"));
    const QString gone = tmp.filePath(QStringLiteral("weg.txt"));
    TAdresse *ok = Adr({there}, {there});
    TAdresse *two = Adr({gone, there}, {gone});
    TAdresse *deleted = Adr({gone}, {}, 2);
    TAdresse *emptyItem = Adr({}, {});
    emptyItem->PicturePath = QString(LinkItemSep) + there; // an empty item counts as missing
    // Missing files are counted, not addresses: two from the second address (document and picture)
    // and one for the empty item. The deleted address adds nothing although its file is missing.
    EXPECT_EQ(MarkBrokenLinks(list), 3);
    EXPECT_FALSE(ok->Markiert);
    EXPECT_TRUE(two->Markiert);
    EXPECT_FALSE(deleted->Markiert);
    EXPECT_TRUE(emptyItem->Markiert);
}

TEST_F(LinkRepairTest, RelinkMovesFilesAndKeepsTheLinkOfAFailedMove)
{
    const QString a = File(QStringLiteral("Docs/a.txt"), "A");
    const QString b = File(QStringLiteral("Docs/sub/b.txt"), "B");
    const QString c = File(QStringLiteral("Docs/c.png"), "C");
    // "Docs2" begins like the source folder "Docs" but is another folder, so this link must stay.
    const QString other = File(QStringLiteral("Docs2/d.txt"), "D");
    const QString target = tmp.filePath(QStringLiteral("Neu"));
    QDir().mkpath(target);
    File(QStringLiteral("Neu/c.png"), "schon da"); // a file of that name is there: not moved, link changed
    // b cannot be moved: its folder in the target cannot be made, a file of that name is there.
    File(QStringLiteral("Neu/sub"));
    TAdresse *one = Adr({a, other}, {c});
    TAdresse *unmarked = Adr({b}, {});
    one->Markiert = true;

    // The first flag limits the run to marked addresses, which leaves b alone for now; the last
    // one asks for the files to be moved as well.
    TRelinkResult marked = RelinkAddresses(list, true, tmp.filePath(QStringLiteral("Docs")), target, true);
    EXPECT_EQ(marked.ChangedFields, 2) << "documents and pictures of one address count 2";
    EXPECT_EQ(SplitLinkItems(one->DocFiles),
              (QStringList{target + QStringLiteral("/a.txt") + LinkDateSep + QStringLiteral("01.02.2020"),
                           other + LinkDateSep + QStringLiteral("01.02.2020")}));
    EXPECT_EQ(one->PicturePath, target + QStringLiteral("/c.png"));
    EXPECT_TRUE(QFile::exists(target + QStringLiteral("/a.txt")));
    EXPECT_FALSE(QFile::exists(a));
    EXPECT_TRUE(QFile::exists(c)) << "not moved onto the file that is there";
    EXPECT_EQ(unmarked->DocFiles, b + LinkDateSep + QStringLiteral("01.02.2020"));

    // Now every address is covered, and both folders are written with a closing slash. The links
    // of the first address already point into the target and no longer match the source, so only b
    // is tried.
    const TRelinkResult all = RelinkAddresses(list, false, tmp.filePath(QStringLiteral("Docs/")), target + QLatin1Char('/'), true);
    EXPECT_EQ(all.ChangedFields, 0) << "the failed move keeps its link, so nothing changed";
    // Must hold before the first entry is read.
    ASSERT_EQ(all.FailedMoves.size(), 1);
    // The entry begins with the old path; further text may follow it.
    EXPECT_TRUE(all.FailedMoves[0].startsWith(b));
    EXPECT_EQ(unmarked->DocFiles, b + LinkDateSep + QStringLiteral("01.02.2020"));
    EXPECT_TRUE(QFile::exists(b));
    // An empty source folder matches no link.
    EXPECT_EQ(RelinkAddresses(list, false, QString(), target, false).ChangedFields, 0);
}

} // namespace
