// The documents page of the detail notebook on temporary files.
#include "docpage.h"
#include "detailpanes.h"
#include "frm_linkfiles.h"
#include "linkfields.h"
#include "options.h"
#include "test_modal_support.h"
#include "test_namelist_support.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QUrl>

using namespace nltest;

namespace {

class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls << url; }
};

const QChar D = LinkDateSep;

class DocPageTest : public NameListWindowTest {
protected:
    void SetUp() override
    {
        NameListWindowTest::SetUp();
        ASSERT_TRUE(tmp.isValid());
        savedSortColumn = Options().OptSortfilter;
        savedSortDown = Options().OptSortDown;
        Options().OptSortfilter = 0;
        Options().OptSortDown = true;
        adr = Add(QStringLiteral("Meier"), QStringLiteral("Hans"), QStringLiteral("Köln"));
        ShowAll();
        Session().ViewList.ItemIndex = 0;
        ShowAdrDetails();
        window->Control<QTabBar>(QStringLiteral("TabSet1"))->setCurrentIndex(1);
        files = window->Control<QTableWidget>(QStringLiteral("sgFiles"));
        ASSERT_NE(files, nullptr);
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
        Session().AdrFileModified = false;
    }
    void TearDown() override
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        LinkFilesDialogHook() = nullptr;
        Options().OptSortfilter = savedSortColumn;
        Options().OptSortDown = savedSortDown;
        NameListWindowTest::TearDown();
    }

    QString MakeFile(const QString &Name, const QByteArray &Bytes = "x")
    {
        const QString p = tmp.filePath(Name);
        QDir().mkpath(QFileInfo(p).path());
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Bytes);
        return p;
    }

    void Chooses(const QStringList &Chosen)
    {
        LinkFilesDialogHook() = [Chosen](const QString &, const QString &, const QString &, QStringList &Files) {
            Files = Chosen;
            return true;
        };
    }

    void SetDocs(const QStringList &Items)
    {
        adr->DocFiles = JoinLinkItems(Items);
        ShowDocumentList();
    }

    QStringList Names() const
    {
        QStringList r;
        for (int i = 0; i < files->rowCount(); ++i)
            r << (files->item(i, 0) ? files->item(i, 0)->text() : QString());
        return r;
    }

    void ClickHeader(int Column)
    {
        QHeaderView *h = files->horizontalHeader();
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(Column) + 5, h->height() / 2));
    }

    QString Today() const { return QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")); }

    QTemporaryDir tmp;
    TAdresse *adr = nullptr;
    QTableWidget *files = nullptr;
    UrlRecorder opened;
    int savedSortColumn = 0;
    bool savedSortDown = true;
};

TEST_F(DocPageTest, AddingLinksSortsThemAndSkipsEqualOnes)
{
    // An address without documents: one empty row, nothing to remove, open or rename.
    EXPECT_EQ(files->rowCount(), 1);
    EXPECT_FALSE(window->Control<QWidget>(QStringLiteral("bnDelDoc"))->isEnabled());
    EXPECT_FALSE(window->Control<QWidget>(QStringLiteral("bnOpenDoc"))->isEnabled());

    const QString b = MakeFile(QStringLiteral("b.txt"));
    const QString a = MakeFile(QStringLiteral("A.txt"));
    Chooses({b, a});
    AddDocumentLinks(nullptr);
    EXPECT_EQ(SplitLinkItems(adr->DocFiles), (QStringList{a + D + Today(), b + D + Today()}));
    EXPECT_TRUE(Session().AdrFileModified);
    EXPECT_FALSE(adr->LastTime.isEmpty());
    EXPECT_EQ(Names(), (QStringList{"A.txt", "b.txt"}));
    EXPECT_TRUE(window->Control<QWidget>(QStringLiteral("bnDelDoc"))->isEnabled());

    // The same file with the same date adds nothing; a name that would split the field is refused.
    ScopedMsgResponder r;
    Chooses({a, tmp.filePath(QStringLiteral("x")) + QChar(2) + QStringLiteral("y")});
    AddDocumentLinks(nullptr);
    EXPECT_EQ(SplitLinkItems(adr->DocFiles).size(), 2);
    ASSERT_EQ(r.Calls().size(), 1u);
    EXPECT_TRUE(r.Last().Msg.contains(QStringLiteral("kann nicht verknüpft werden")));
}

TEST_F(DocPageTest, HeaderClicksSortByNameOrDateAndMissingDatesCountAsOldest)
{
    SetDocs({QStringLiteral("/d/c.txt") + D + QStringLiteral("03.01.2020"), QStringLiteral("/d/a.txt") + D + QStringLiteral("02.01.2020"),
             QStringLiteral("/d/b.txt") + D, QStringLiteral("/d/e.txt") + D + QStringLiteral("kaputt")});
    EXPECT_EQ(Names(), (QStringList{"a.txt", "b.txt", "c.txt", "e.txt"}));
    ClickHeader(1);
    EXPECT_EQ(Options().OptSortfilter, 1);
    EXPECT_EQ(Names(), (QStringList{"b.txt", "e.txt", "a.txt", "c.txt"})) << "the grid is filled completely";
    EXPECT_EQ(files->item(0, 1)->text(), QString()) << "an item without date shows none";
    ClickHeader(1);
    EXPECT_FALSE(Options().OptSortDown);
    EXPECT_EQ(Names(), (QStringList{"c.txt", "a.txt", "e.txt", "b.txt"}));
    EXPECT_TRUE(files->horizontalHeaderItem(1)->text().startsWith(QStringLiteral("^  ")));
    ClickHeader(0);
    EXPECT_EQ(Names(), (QStringList{"e.txt", "c.txt", "b.txt", "a.txt"})) << "the other column keeps the direction";
    EXPECT_EQ(SplitLinkItems(adr->DocFiles).first(), QStringLiteral("/d/c.txt") + D + QStringLiteral("03.01.2020"))
        << "sorting the grid leaves the stored order alone";
}

TEST_F(DocPageTest, RemoveTakesTheSelectedRowsAfterOneQuestion)
{
    SetDocs({QStringLiteral("/d/a.txt") + D + QStringLiteral("01.01.2020"), QStringLiteral("/d/b.txt") + D + QStringLiteral("01.01.2020"),
             QStringLiteral("/d/c.txt") + D + QStringLiteral("01.01.2020"), QStringLiteral("/d/d.txt") + D + QStringLiteral("01.01.2020")});
    files->setRangeSelected(QTableWidgetSelectionRange(0, 0, 2, 1), true);
    {
        ScopedMsgResponder no({mrNo});
        window->Run(QStringLiteral("bnDelDocClick"), window->Control<QWidget>(QStringLiteral("bnDelDoc")));
        ASSERT_EQ(no.Calls().size(), 1u);
        EXPECT_EQ(no.Last().Msg, QStringLiteral("Wollen Sie die Dateiverknüpfung(en) wirklich entfernen?"));
        EXPECT_EQ(SplitLinkItems(adr->DocFiles).size(), 4);
    }
    ScopedMsgResponder yes({mrYes});
    window->Run(QStringLiteral("bnDelDocClick"), window->Control<QWidget>(QStringLiteral("bnDelDoc")));
    EXPECT_EQ(yes.Calls().size(), 1u);
    EXPECT_EQ(adr->DocFiles, QStringLiteral("/d/d.txt") + D + QStringLiteral("01.01.2020"));
    EXPECT_TRUE(Session().AdrFileModified);

    // Shift held on the button skips the question.
    ScopedMsgResponder none;
    files->setCurrentCell(0, 0);
    auto *bnDelDoc = window->Control<QWidget>(QStringLiteral("bnDelDoc"));
    QTest::mouseClick(bnDelDoc, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_TRUE(none.Calls().empty());
    EXPECT_TRUE(adr->DocFiles.isEmpty());
}

TEST_F(DocPageTest, DeleteAlwaysAsksAndKeepsTheLinkOfAFileThatStays)
{
    const QString gone = MakeFile(QStringLiteral("weg.txt"));
    const QString folder = tmp.filePath(QStringLiteral("ordner"));
    MakeFile(QStringLiteral("ordner/inhalt.txt"));
    SetDocs({gone + D + QStringLiteral("01.01.2020"), folder + D + QStringLiteral("01.01.2020")});
    files->selectAll();
    files->setCurrentCell(1, 0); // "weg.txt" sorts after "ordner"
    ASSERT_EQ(SelectedDocPath(), gone);
    {
        ScopedMsgResponder yes({mrYes});
        QTest::keyPress(window.get(), Qt::Key_Shift);
        window->Run(QStringLiteral("mnu_DeleteAndRemoveFileClick"), window->Action(QStringLiteral("mnu_DeleteAndRemoveFile")));
        QTest::keyRelease(window.get(), Qt::Key_Shift);
        ASSERT_EQ(yes.Calls().size(), 1u) << "Shift does not skip this question";
        EXPECT_TRUE(yes.Last().Msg.contains(QStringLiteral("Vorgang kann nicht rückgängig gemacht werden!")));
    }
    EXPECT_FALSE(QFile::exists(gone));
    EXPECT_EQ(adr->DocFiles, folder + D + QStringLiteral("01.01.2020")) << "only the current row goes";

    // A file that cannot be deleted keeps its link and is named in a message.
    files->setCurrentCell(0, 0);
    Session().AdrFileModified = false;
    ScopedMsgResponder r({mrYes});
    window->Run(QStringLiteral("mnu_DeleteAndRemoveFileClick"), window->Action(QStringLiteral("mnu_DeleteAndRemoveFile")));
    ASSERT_EQ(r.Calls().size(), 2u);
    EXPECT_TRUE(r.Last().Msg.contains(folder));
    EXPECT_TRUE(r.Last().Msg.contains(QStringLiteral("konnte nicht gelöscht werden")));
    EXPECT_EQ(adr->DocFiles, folder + D + QStringLiteral("01.01.2020"));
    EXPECT_FALSE(Session().AdrFileModified);
}

TEST_F(DocPageTest, RenameMovesTheFileFirstAndKeepsTheLinkWhenTheMoveFails)
{
    const QString old = MakeFile(QStringLiteral("alt.txt"), "Inhalt");
    const QString other = MakeFile(QStringLiteral("anderer.txt"), "bleibt");
    const QString blocker = MakeFile(QStringLiteral("datei"));
    SetDocs({old + D + QStringLiteral("05.05.2020")});
    files->setCurrentCell(0, 0);
    auto renameTo = [](const QString &Target) {
        modaltest::whenShown<Tf_Rename>([Target](Tf_Rename *d) {
            EXPECT_TRUE(d->cbRenameFile->isChecked());
            d->edNew->setText(Target);
            QTest::mouseClick(d->BitBtn1, Qt::LeftButton);
        });
    };
    struct Case {
        QString Target;
        QString Message;
    } refused[] = {
        {other, QStringLiteral("existiert bereits")},                            // would replace another file
        {blocker + QStringLiteral("/neu.txt"), QStringLiteral("verschoben werden")}, // the move fails
        {QStringLiteral("relativ.txt"), QStringLiteral("vollständiger Pfad")},
    };
    for (const Case &c : refused) {
        ScopedMsgResponder r;
        renameTo(c.Target);
        EditDocumentLinks(nullptr);
        ASSERT_EQ(r.Calls().size(), 1u) << qPrintable(c.Target);
        EXPECT_TRUE(r.Last().Msg.contains(c.Message)) << qPrintable(r.Last().Msg);
        EXPECT_EQ(adr->DocFiles, old + D + QStringLiteral("05.05.2020"));
        EXPECT_TRUE(QFile::exists(old));
    }
    EXPECT_FALSE(Session().AdrFileModified);
    QFile keep(other);
    ASSERT_TRUE(keep.open(QIODevice::ReadOnly));
    EXPECT_EQ(keep.readAll(), QByteArray("bleibt"));

    const QString moved = tmp.filePath(QStringLiteral("neu/ort/neu.txt"));
    renameTo(moved);
    EditDocumentLinks(nullptr);
    EXPECT_EQ(adr->DocFiles, moved + D + QStringLiteral("05.05.2020"));
    EXPECT_TRUE(QFile::exists(moved));
    EXPECT_FALSE(QFile::exists(old));
    EXPECT_TRUE(Session().AdrFileModified);
}

TEST_F(DocPageTest, MissingFileShowsNotFoundAndOffersNoMove)
{
    const QString missing = tmp.filePath(QStringLiteral("fehlt.pdf"));
    SetDocs({missing + D + QStringLiteral("01.01.2020")});
    files->setCurrentCell(0, 0);
    auto *pnPath = window->Control<QLabel>(QStringLiteral("pnPath"));
    EXPECT_EQ(pnPath->text(), QStringLiteral("Nicht gefunden: ") + missing);
    bool offered = true;
    modaltest::whenShown<Tf_Rename>([&](Tf_Rename *d) {
        offered = d->cbRenameFile->isEnabled() || d->cbRenameFile->isChecked() || !d->lbFileNotThere->isVisible();
        d->edNew->clear();
        QTest::mouseClick(d->BitBtn1, Qt::LeftButton);
    });
    EditDocumentLinks(nullptr);
    EXPECT_FALSE(offered);
    EXPECT_EQ(adr->DocFiles, missing + D + QStringLiteral("01.01.2020")) << "an empty new name changes nothing";

    // Opening goes to the desktop only for a file that is there.
    ScopedMsgResponder r;
    window->Run(QStringLiteral("bnOpenDocClick"), nullptr);
    EXPECT_TRUE(opened.urls.isEmpty());
    ASSERT_EQ(r.Calls().size(), 1u);
    const QString there = MakeFile(QStringLiteral("da.pdf"));
    SetDocs({there + D + QStringLiteral("01.01.2020")});
    files->setCurrentCell(0, 0);
    EXPECT_EQ(pnPath->text(), tmp.path() + QLatin1Char('/'));
    window->Run(QStringLiteral("bnOpenDocClick"), nullptr);
    window->Run(QStringLiteral("bnOpenFolderClick"), nullptr);
    EXPECT_EQ(opened.urls, (QList<QUrl>{QUrl::fromLocalFile(there), QUrl::fromLocalFile(tmp.path() + QLatin1Char('/'))}));
}

} // namespace

#include "test_docpage.moc"
