// The check before an export or any file the user names is written: what is never replaced, the
// question before anything else is, and the free names the program proposes.
#include "test_save_support.h"

#include "export_target.h"
#include "lockfile.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

using namespace sessiontest;

namespace {

class ExportTargetTest : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        MakeFile(QStringLiteral("Kunden.qlmap"), 3);
        MakeFile(QStringLiteral("Fremd.qlmap"), 1);
        ASSERT_TRUE(Open(QStringLiteral("Kunden.qlmap")));
        ASSERT_FALSE(Session().FileReadOnly);
        QDir().mkpath(Path(QStringLiteral("sub")));
    }
    void Copy(const QString &From, const QString &To) { ASSERT_TRUE(QFile::copy(Path(From), Path(To))); }
};

} // namespace

// Each way a name can lead to a file, and what the check makes of it.
TEST_F(ExportTargetTest, WhatATargetIs)
{
    WriteBytes(Path(QStringLiteral("alt.vcf")), "BEGIN:VCARD\r\nEND:VCARD\r\n");
    // The open file under other names: a symbolic link, a hard link, a way round through "..".
    ASSERT_TRUE(QFile::link(Path(QStringLiteral("Kunden.qlmap")), Path(QStringLiteral("Verweis.vcf"))));
    ASSERT_EQ(::link(QFile::encodeName(Path(QStringLiteral("Kunden.qlmap"))).constData(),
                     QFile::encodeName(Path(QStringLiteral("zweiter-name.csv"))).constData()),
              0);
    // Address files under names that say nothing: a copy of a container, the old text form with
    // and without a byte-order mark, in UTF-16.
    Copy(QStringLiteral("Kunden.qlmap"), QStringLiteral("liste.txt"));
    WriteBytes(Path(QStringLiteral("alt.qvb.txt")), "@tw-VER@\x01QLM21\x01" "100\x01" "100\r\nZeile\r\n");
    WriteBytes(Path(QStringLiteral("bom.csv")), "\xEF\xBB\xBF@tw-VER@\x01QLM21\r\n");
    const QString utf16 = QStringLiteral("@tw-VER@\u0001QLM21\r\n");
    WriteBytes(Path(QStringLiteral("utf16.dat")),
               QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char *>(utf16.utf16()), utf16.size() * 2));
    // Text that only mentions the marker further on is no address file.
    WriteBytes(Path(QStringLiteral("notiz.txt")), "Siehe @tw-VER@ und QLDatabaseBinaryV1\n");
    // Another program's file: its lock is there, also for a name not written yet.
    QString foreign, pending;
    ASSERT_TRUE(CreateInuseFile(InuseFileName(Path(QStringLiteral("Fremd.qlmap"))), foreign));
    ASSERT_TRUE(CreateInuseFile(InuseFileName(Path(QStringLiteral("Neu.qlmap"))), pending));

    const struct {
        const char *name;
        TExportTarget kind;
    } cases[] = {
        {"frei.vcf", TExportTarget::Free},
        {"alt.vcf", TExportTarget::Existing},
        {"notiz.txt", TExportTarget::Existing},
        {"sub", TExportTarget::Folder},
        {"Kunden.qlmap", TExportTarget::OpenFile},
        {"sub/../Kunden.qlmap", TExportTarget::OpenFile},
        {"Verweis.vcf", TExportTarget::OpenFile},
        {"zweiter-name.csv", TExportTarget::OpenFile},
        {"liste.txt", TExportTarget::AddressFile},
        {"Kopie.BAK", TExportTarget::AddressFile},
        {"alt.qvb.txt", TExportTarget::AddressFile},
        {"bom.csv", TExportTarget::AddressFile},
        {"utf16.dat", TExportTarget::AddressFile},
        {"Fremd.qlmap", TExportTarget::HeldByOther},
        {"Neu.qlmap", TExportTarget::HeldByOther},
        {"Fremd.inuse", TExportTarget::LockFile},
        // Beside a held file, a file of another kind is the user's own.
        {"Fremd.vcf", TExportTarget::Free},
    };
    Copy(QStringLiteral("Kunden.qlmap"), QStringLiteral("Kopie.BAK"));
    for (const auto &c : cases)
        EXPECT_EQ(ExportTargetOf(Path(QString::fromUtf8(c.name))), c.kind) << c.name;

    // Closed, the file is an address file like any other; a file given back by its program too.
    ResetSession(backupDir);
    EXPECT_EQ(ExportTargetOf(Path(QStringLiteral("Kunden.qlmap"))), TExportTarget::AddressFile);
    QString foreignLock = InuseFileName(Path(QStringLiteral("Fremd.qlmap")));
    ReleaseInuseFile(foreignLock, foreign);
    EXPECT_EQ(ExportTargetOf(Path(QStringLiteral("Fremd.qlmap"))), TExportTarget::AddressFile);
    QString pendingLock = InuseFileName(Path(QStringLiteral("Neu.qlmap")));
    ReleaseInuseFile(pendingLock, pending);
    EXPECT_EQ(ExportTargetOf(Path(QStringLiteral("Neu.qlmap"))), TExportTarget::Free);
}

// A file that is never replaced is refused with a message that names it, without a question; any
// other existing file is replaced only on "Ja", and the question frames "Nein" and gives it to
// Escape. A question the file dialog already asked is not asked again.
TEST_F(ExportTargetTest, RefusalsAndTheQuestion)
{
    const QString open = Path(QStringLiteral("Kunden.qlmap"));
    const QString other = Path(QStringLiteral("Telefonliste.htm"));
    WriteBytes(other, "alt");
    Copy(QStringLiteral("Kunden.qlmap"), QStringLiteral("liste.txt"));

    responder->Clear();
    EXPECT_FALSE(MayWriteExportFile(open));
    ASSERT_EQ(responder->Calls().size(), 1u);
    EXPECT_EQ(responder->Last().Buttons, TMsgDlgButtons(mbOK));
    EXPECT_EQ(responder->Last().Msg, QStringLiteral("Die Datei ") + open +
                                         QStringLiteral(" ist die geöffnete Adressdatei.\r\rSie können keine andere Datei unter dem "
                                                        "aktuellen Namen abspeichern!\r\rWählen Sie bitte einen anderen Namen!"));
    responder->Clear();
    EXPECT_FALSE(MayWriteExportFile(Path(QStringLiteral("liste.txt")), true));
    ASSERT_EQ(responder->Calls().size(), 1u);
    EXPECT_TRUE(responder->Last().Msg.contains(QStringLiteral("liste.txt ist eine Adressdatei von Quillmap.")));

    for (const int answer : {mrNo, mrYes}) {
        responder->Clear();
        responder->Queue(answer);
        EXPECT_EQ(MayWriteExportFile(other), answer == mrYes);
        ASSERT_EQ(responder->Calls().size(), 1u);
        const TMsgDlgRequest &q = responder->Last();
        EXPECT_EQ(q.Msg, QStringLiteral("Die Datei ") + other + QStringLiteral(" existiert bereits!\r\rÜberschreiben?"));
        EXPECT_EQ(q.Buttons, mbYesNo);
        EXPECT_EQ(q.FocusResult, mrNo);
        EXPECT_EQ(q.KeepResult, mrNo);
    }
    // Unattended (no answer at all) keeps the file.
    {
        const TMsgDlgHandler none = SetMsgDlgHandler({});
        EXPECT_FALSE(MayWriteExportFile(other));
        SetMsgDlgHandler(none);
    }
    responder->Clear();
    EXPECT_TRUE(MayWriteExportFile(other, true));
    EXPECT_TRUE(MayWriteExportFile(Path(QStringLiteral("neu.vcf"))));
    EXPECT_TRUE(responder->Calls().empty());
}

// The program's own proposals are free names; the save dialog comes again after a refusal or
// "Nein" with the name the user chose, and gives the name turned into the file written.
TEST_F(ExportTargetTest, FreeNamesAndTheDialogUntilAFileMayBeWritten)
{
    const QString berger = Path(QStringLiteral("Berger.vcf"));
    EXPECT_EQ(FreeExportName(berger), berger);
    WriteBytes(berger, "Anna");
    EXPECT_EQ(FreeExportName(berger), Path(QStringLiteral("Berger-2.vcf")));
    WriteBytes(Path(QStringLiteral("Berger-2.vcf")), "Thomas");
    EXPECT_EQ(FreeExportName(berger), Path(QStringLiteral("Berger-3.vcf")));
    // A name without extension, and the open file's own name, which is never free.
    WriteBytes(Path(QStringLiteral("Liste")), "x");
    EXPECT_EQ(FreeExportName(Path(QStringLiteral("Liste"))), Path(QStringLiteral("Liste-2")));
    EXPECT_EQ(FreeExportName(Path(QStringLiteral("Kunden.qlmap"))), Path(QStringLiteral("Kunden-2.qlmap")));

    // Chosen: the open file (refused), then Berger.vcf ("Nein"), then Berger.vcf again ("Ja").
    QStringList chosen{Path(QStringLiteral("Kunden.qlmap")), berger, berger};
    QStringList shown;
    const auto dialog = [&](TSaveDialogRequest &R) {
        shown << R.FileName;
        if (chosen.isEmpty())
            return false;
        R.FileName = chosen.takeFirst();
        return true;
    };
    responder->Clear();
    responder->Queue(mrOk);
    responder->Queue(mrNo);
    responder->Queue(mrYes);
    TSaveDialogRequest req;
    req.FileName = QStringLiteral("Vorschlag.vcf");
    ASSERT_TRUE(ChooseExportFile(req, dialog));
    EXPECT_EQ(req.FileName, berger);
    EXPECT_EQ(shown, QStringList({QStringLiteral("Vorschlag.vcf"), Path(QStringLiteral("Kunden.qlmap")), berger}));
    EXPECT_EQ(responder->Calls().size(), 3u);

    // The check is made on the file written: "x.txt" chosen for a marks file is "x.MAK".
    WriteBytes(Path(QStringLiteral("x.MAK")), "1\n");
    chosen = {Path(QStringLiteral("x.txt"))};
    responder->Clear();
    responder->Queue(mrNo);
    req.FileName.clear();
    EXPECT_FALSE(ChooseExportFile(req, dialog, [](const QString &C) { return ReplaceFileExt(C, QStringLiteral(".MAK")); }));
    ASSERT_EQ(responder->Calls().size(), 1u);
    EXPECT_TRUE(responder->Last().Msg.contains(Path(QStringLiteral("x.MAK"))));
}
