// Anonymising one address: the rows offered, the marks, what OK writes, and the file commands.
#include "../data/test_adr_support.h"

#include "anonymise.h"
#include "frm_anonym.h"
#include "tw_msgdlg.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTableWidget>
#include <QTemporaryDir>

using namespace adrtest;

namespace {

// Adds nothing of its own to DataTest; the tests below rely on its setup and build their addresses
// on the stack, outside the session's list.
class AnonymTest : public DataTest {};

// A row appears only for a field with visible content, so three filled texts give two rows. Column
// 0 holds the mark ("Ja" or empty) and column 1 the caption; the name starts marked, the town does
// not.
TEST_F(AnonymTest, NameAndTownGiveTwoRowsAndOkMarksTheName)
{
    TAdresse a;
    a.Name = QStringLiteral("Berger");
    a.Ort = QStringLiteral("München");
    a.Titel = QStringLiteral("   "); // blanks only: no row
    a.LastTime = QStringLiteral("20200101000000");
    TF_Anonym dlg(&a);
    ASSERT_EQ(dlg.sgAdr->rowCount(), 2);
    EXPECT_EQ(dlg.sgAdr->item(0, 1)->text(), QStringLiteral("Name"));
    EXPECT_EQ(dlg.sgAdr->item(0, 0)->text(), QStringLiteral("Ja"));
    EXPECT_EQ(dlg.sgAdr->item(1, 0)->text(), QString());
    EXPECT_EQ(dlg.MarkedFields(), QStringList{QStringLiteral("Name")});
    // Two clicks into the mark column restore the mark.
    dlg.ToggleMark(1);
    EXPECT_EQ(dlg.MarkedFields(), (QStringList{QStringLiteral("Name"), QStringLiteral("Ort")}));
    dlg.ToggleMark(1);
    EXPECT_EQ(dlg.MarkedFields(), QStringList{QStringLiteral("Name")});

    // The dialog only collects field names; ApplyAnonym does the writing. Marked fields become
    // "XXX", unmarked ones stay, and the given time stamp replaces LastTime.
    ApplyAnonym(&a, dlg.MarkedFields(), QStringLiteral("20261214120000"));
    EXPECT_EQ(a.Name, QStringLiteral("XXX"));
    EXPECT_EQ(a.Ort, QStringLiteral("München"));
    EXPECT_EQ(a.DSGVOAnonymisiert, QStringLiteral("Teilweise"));
    EXPECT_EQ(a.LastTime, QStringLiteral("20261214120000"));

    // Without any mark the address is still noted as anonymised.
    TAdresse b;
    b.Ort = QStringLiteral("Bonn");
    ApplyAnonym(&b, {}, QStringLiteral("20261214120000"));
    EXPECT_EQ(b.DSGVOAnonymisiert, QStringLiteral("Teilweise"));
    EXPECT_EQ(b.Ort, QStringLiteral("Bonn"));
}

// Marks must be tied to the field, not to its caption. Rows 1 and 2 are Feld2 ("Kunde") and Feld3
// ("Name"); a lookup by caption would hit Feld1 or the standard Name instead, which is why both
// are checked as unchanged at the end.
TEST_F(AnonymTest, ExtraFieldsWithOneCaptionKeepTheirOwnField)
{
    // Two extra fields share a caption, and a third is captioned like a standard field.
    Session().FieldCaptions = QStringLiteral("Kunde#Kunde#Name#Feld4#Feld5#Feld6#Feld7#Feld8#Feld9#Feld10#Feld11#Feld12#Feld13#Feld14#Feld15#Feld16");
    TAdresse a;
    a.Feld1 = QStringLiteral("K-1");
    a.Feld2 = QStringLiteral("K-2");
    a.Feld3 = QStringLiteral("N-3");
    // Character 2 separates the two picture paths inside the one field.
    a.PicturePath = QStringLiteral("/a.png") + QChar(0x0002) + QStringLiteral("/b.png");
    TF_Anonym dlg(&a);
    ASSERT_EQ(dlg.sgAdr->rowCount(), 4);
    EXPECT_EQ(dlg.sgAdr->item(1, 1)->text(), QStringLiteral("Kunde"));
    EXPECT_EQ(dlg.MarkedFields(), QStringList{QStringLiteral("PicturePath")});
    dlg.ToggleMark(1);
    dlg.ToggleMark(2);
    ApplyAnonym(&a, dlg.MarkedFields(), QStringLiteral("20261214120000"));
    EXPECT_EQ(a.Feld1, QStringLiteral("K-1"));
    EXPECT_EQ(a.Feld2, QStringLiteral("XXX"));
    EXPECT_EQ(a.Feld3, QStringLiteral("XXX"));
    EXPECT_EQ(a.Name, QString());
    EXPECT_EQ(a.PicturePath, QStringLiteral("XXX")); // a marked picture list becomes one item
}

TEST_F(AnonymTest, DeletingALinkedFileNeedsAClearYes)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("vertrag.pdf"));
    TAdresse a;
    a.Name = QStringLiteral("Berger");
    // An entry is the path, character 3 and a date. SelectedFile must return the path alone, or
    // the file would not be found on disk.
    a.DocFiles = file + QChar(0x0003) + QStringLiteral("01.02.2020");
    TF_Anonym dlg(&a);
    // Row 0 is the name, row 1 the linked files; making row 1 current fills lbFiles, so this has
    // to come before a file can be selected.
    dlg.sgAdr->setCurrentCell(1, 1);
    ASSERT_EQ(dlg.lbFiles->count(), 1);
    dlg.lbFiles->setCurrentRow(0);
    EXPECT_EQ(dlg.SelectedFile(), file);

    // Missing file: said so, nothing asked.
    {
        ScopedMsgResponder r({mrOk});
        dlg.mnuDeleteFileClick();
        ASSERT_EQ(r.Calls().size(), 1u);
        EXPECT_TRUE(r.Last().Msg.contains(QStringLiteral("existiert nicht mehr am angegebenen Ort!")));
    }
    // An empty file is enough, because from here on the command only has to find it at the path.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // Each answer other than mrYes has to keep the file, including mrNone, where no button was
    // chosen.
    for (int answer : {mrNo, mrCancel, mrNone}) {
        ScopedMsgResponder r({answer});
        dlg.mnuDeleteFileClick();
        EXPECT_TRUE(QFile::exists(file)) << answer;
    }
    // Two answers are queued: mrYes for the question and mrOk for the message that reports the
    // deletion.
    ScopedMsgResponder r({mrYes, mrOk});
    dlg.mnuDeleteFileClick();
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(r.Last().Msg, QStringLiteral("Datei wurde gelöscht."));
    // The entry stays in the address.
    EXPECT_TRUE(a.DocFiles.startsWith(file));
}

} // namespace
