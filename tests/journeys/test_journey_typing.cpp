// Journeys of the search box and the list header with a list large enough to be searched in parts:
// text typed quickly key by key ends with the hits of the whole text (the last key wins over the
// searches still under way), Enter edits the first of those hits, and a click on a column header
// shows the list in that column's order.
#include "adr_session.h"
#include "frm_adrwork.h"
#include "journey_print.h"
#include "journey_support.h"
#include "namelist.h"
#include "f_preview.h"
#include "f_print.h"
#include "print_state.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QCollator>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QSet>
#include <QTableView>
#include <QTest>

namespace {

using journey::ClickHeader;

// The IDs of the addresses with any value that holds Text, letter case ignored: what a search
// over all fields finds, told from the file as a fresh process reads it.
QSet<QString> IdsHolding(const QList<journey::Address> &List, const QString &Text)
{
    QSet<QString> ids;
    for (const journey::Address &a : List)
        for (auto it = a.begin(); it != a.end(); ++it)
            if (it.key() != u"ID" && it.value().contains(Text, Qt::CaseInsensitive))
                ids.insert(a.value(QStringLiteral("ID")));
    return ids;
}

// The IDs of the addresses the name list shows, read from its rows.
QSet<QString> ShownIds()
{
    QSet<QString> ids;
    TNameListModel *model = TNameList::Instance()->Model();
    for (int r = 0; r < model->rowCount(); ++r)
        if (const TAdresse *a = model->AdrOfRow(r))
            ids.insert(QString::number(a->ID));
    return ids;
}

// The texts of one column of the name list, row by row as shown.
QStringList ColumnTexts(const QString &FieldId)
{
    TNameListModel *model = TNameList::Instance()->Model();
    int column = -1;
    for (int c = 0; c < model->columnCount(); ++c)
        if (model->ColumnField(c) == FieldId)
            column = c;
    QStringList texts;
    for (int r = 0; column >= 0 && r < model->rowCount(); ++r)
        texts << model->data(model->index(r, column), Qt::DisplayRole).toString();
    return texts;
}

// Whether Texts is in the order of the program's collation (German, letter case ignored).
bool InCollationOrder(const QStringList &Texts, bool Ascending)
{
    QCollator c(QLocale(QLocale::German, QLocale::Germany));
    c.setCaseSensitivity(Qt::CaseInsensitive);
    for (int i = 1; i < Texts.size(); ++i) {
        const int cmp = c.compare(Texts[i - 1], Texts[i]);
        if (Ascending ? cmp > 0 : cmp < 0) {
            ADD_FAILURE() << "out of order at " << i << ": " << qPrintable(Texts[i - 1]) << " | " << qPrintable(Texts[i]);
            return false;
        }
    }
    return true;
}

// Whether the rows are in the order of a phone book: the whole surname first (German collation,
// letter case ignored; "Bäcker" before "Bäcker-Krüger"), the first name only between equal ones.
bool InNameOrder(const QList<const TAdresse *> &Rows, bool Ascending)
{
    QCollator c(QLocale(QLocale::German, QLocale::Germany));
    c.setCaseSensitivity(Qt::CaseInsensitive);
    for (int i = 1; i < Rows.size(); ++i) {
        int cmp = c.compare(Rows[i - 1]->Name, Rows[i]->Name);
        if (cmp == 0)
            cmp = c.compare(Rows[i - 1]->Vorname, Rows[i]->Vorname);
        if (Ascending ? cmp > 0 : cmp < 0) {
            ADD_FAILURE() << "out of order at " << i << ": " << qPrintable(Rows[i - 1]->Name) << " | " << qPrintable(Rows[i]->Name);
            return false;
        }
    }
    return true;
}

// The addresses of the name list, row by row as shown.
QList<const TAdresse *> ShownRows()
{
    QList<const TAdresse *> rows;
    TNameListModel *model = TNameList::Instance()->Model();
    for (int r = 0; r < model->rowCount(); ++r)
        rows << model->AdrOfRow(r);
    return rows;
}

QStringList NamesOf(const QList<const TAdresse *> &Rows)
{
    QStringList names;
    for (const TAdresse *a : Rows)
        names << (a ? a->Name + QLatin1Char('/') + a->Vorname : QString());
    return names;
}

} // namespace

TEST_F(Journey, TypingQuicklyShowsTheHitsOfTheLastTextAndAHeaderClickSorts)
{
    const QString file = Path(QStringLiteral("Viele.qlmap"));
    ASSERT_EQ(journey::RunQlmTool({QStringLiteral("gen"), QStringLiteral("3000"), file}).ExitCode, 0);
    const QList<journey::Address> all = journey::ReadAddresses(file);
    ASSERT_EQ(all.size(), 3000);
    StartProgram({file});
    ASSERT_TRUE(WaitUntil([] { return Session().ViewList.Count() == 3000; }));

    auto *box = Window()->findChild<QLineEdit *>(QStringLiteral("txtSuchen"));
    ASSERT_NE(box, nullptr);
    box->setFocus();

    struct Case {
        QString typed;     // keys typed one after the other, a "\b" is Backspace
        QString searched;  // the text the list ends with
    };
    const Case cases[] = {
        {QStringLiteral("schr"), QStringLiteral("schr")},
        {QStringLiteral("\b\b\b\bmül"), QStringLiteral("mül")},
        {QStringLiteral("\b\b\b"), QString()}, // emptied: every address again
    };
    // Small parts, so that every search is still under way when the next key comes: parts of
    // a number of records, then parts of a time, as a large list is searched.
    for (int mode = 0; mode < 2; ++mode) {
        for (const Case &c : cases) {
            TNameList::SetSearchPartRecords(mode == 0 ? 40 : 0);
            TNameList::SetSearchPartTime(mode == 0 ? 0 : 100'000);
            for (QChar k : c.typed) {
                if (k == u'\b')
                    QTest::keyClick(box, Qt::Key_Backspace);
                else
                    journey::Type(box, QString(k));
                // The window answers between the keys, a search is under way but not done.
                QCoreApplication::processEvents();
                QCoreApplication::processEvents();
            }
            ASSERT_EQ(box->text(), c.searched);
            ASSERT_TRUE(WaitUntil([] { return !TNameList::Instance()->SearchPending(); }, 20000)) << qPrintable(c.searched) << mode;
            const QSet<QString> expected = c.searched.isEmpty() ? IdsHolding(all, QString()) : IdsHolding(all, c.searched);
            ASSERT_FALSE(expected.isEmpty());
            EXPECT_EQ(ShownIds(), expected) << "after typing " << qPrintable(c.searched) << ", parts " << mode;
            // No search of an earlier text shows up later.
            QTest::qWait(50);
            EXPECT_EQ(ShownIds(), expected) << "later, after typing " << qPrintable(c.searched) << ", parts " << mode;
        }
    }
    TNameList::SetSearchPartRecords(40);
    TNameList::SetSearchPartTime(0);

    // Typed and at once Enter: the address window opens with the first hit of the whole text,
    // not with the first address of the list shown before.
    const QSet<QString> koehHits = IdsHolding(all, QStringLiteral("köh"));
    const TAdresse *firstBefore = TNameList::Instance()->Model()->AdrOfRow(0);
    ASSERT_NE(firstBefore, nullptr);
    ASSERT_FALSE(koehHits.contains(QString::number(firstBefore->ID)));
    journey::Type(box, QStringLiteral("köh"));
    ASSERT_TRUE(TNameList::Instance()->SearchPending());
    int editedId = -1;
    OnModal([&](QWidget *m) {
        TfrmAdrWork *f = journey::AdrWorkOf(m);
        ASSERT_NE(f, nullptr);
        const TAdresse *first = TNameList::Instance()->Model()->AdrOfRow(0);
        if (first && first->Name == f->txtName->text())
            editedId = first->ID;
        QTest::keyClick(m, Qt::Key_Escape);
    });
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_TRUE(WaitUntil([this] { return AllAnswersUsed() && AppWindows.frmAdrWork && !AppWindows.frmAdrWork->isVisible(); })) << qPrintable(ModalLog());
    EXPECT_TRUE(koehHits.contains(QString::number(editedId))) << editedId;
    EXPECT_EQ(ShownIds(), koehHits);

    // A click on the town's header: every address, in the order of the towns; a second click
    // turns the order round.
    ClickHeader(QStringLiteral("ORT"));
    ASSERT_TRUE(WaitUntil([] { return Session().SortKeyField1 == u"ORT" && Session().ViewList.Count() == 3000; }));
    const QStringList towns = ColumnTexts(QStringLiteral("ORT"));
    ASSERT_EQ(towns.size(), 3000);
    EXPECT_TRUE(InCollationOrder(towns, true)) << qPrintable(towns.mid(0, 20).join(u'|'));
    EXPECT_NE(towns.first(), towns.last());
    ClickHeader(QStringLiteral("ORT"));
    ASSERT_TRUE(WaitUntil([] { return !Session().SortAscending; }));
    const QStringList reversed = ColumnTexts(QStringLiteral("ORT"));
    EXPECT_TRUE(InCollationOrder(reversed, false)) << qPrintable(reversed.mid(0, 20).join(u'|'));
    EXPECT_EQ(reversed.first(), towns.last());

    // Back to the names, and a search now shows its hits in the order of the names.
    ClickHeader(QStringLiteral("NAME"));
    ASSERT_TRUE(WaitUntil([] { return Session().SortKeyField1 == u"NAME"; }));
    box->setFocus();
    journey::Type(box, QStringLiteral("ber"));
    ASSERT_TRUE(WaitUntil([] { return !TNameList::Instance()->SearchPending(); }, 20000));
    EXPECT_EQ(ShownIds(), IdsHolding(all, QStringLiteral("ber")));
    // Sorted by the name, then the first name.
    const QList<const TAdresse *> rows = ShownRows();
    ASSERT_FALSE(rows.contains(nullptr));
    EXPECT_TRUE(InNameOrder(rows, Session().SortAscending));

    ASSERT_TRUE(EndProgram()) << qPrintable(ModalLog());
}

TEST_F(Journey, NamesSortAsInAPhoneBookAColumnSortsAscendingFirstAndThePrintoutFollowsTheList)
{
    journey::SpoolPrinter printer(Path(QStringLiteral("spool")));
    const QString file = CopySample(QStringLiteral("Adressen.qlmap"));
    StartProgram({file});
    // New addresses take the category the view shows.
    journey::ChooseView(Window(), QStringLiteral("Privat"));
    // Two new addresses whose names begin alike.
    const std::pair<const char *, const char *> added[] = {{"Bäcker-Krüger", "Anna"}, {"Bäcker", "Zoe"}};
    for (const auto &[name, first] : added) {
        OnModal([&](QWidget *m) {
            TfrmAdrWork *f = journey::AdrWorkOf(m);
            ASSERT_NE(f, nullptr);
            journey::Type(f->txtVorname, QString::fromUtf8(first));
            journey::Type(f->txtName, QString::fromUtf8(name));
            journey::Type(f->txtStrasse, QStringLiteral("Marktplatz 1"));
            journey::Type(f->txtPLZ, QStringLiteral("53111"));
            journey::Type(f->txtOrt, QStringLiteral("Bonn"));
            journey::Retype(f->cboAnredeKopf, QStringLiteral("Frau"));
            journey::Type(f->cboAnrede, QString()); // takes the suggested salutation
            journey::PressButton(f, QStringLiteral("Speichern"));
        });
        Keys(Qt::Key_F4);
        ASSERT_TRUE(WaitUntil([this] { return AllAnswersUsed() && AppWindows.frmAdrWork && !AppWindows.frmAdrWork->isVisible(); })) << qPrintable(ModalLog());
    }

    // "Bäcker" comes before "Bäcker-Krüger", although "Zoe" comes after "Anna".
    const QStringList ascending = NamesOf(ShownRows());
    const qsizetype plain = ascending.indexOf(QStringLiteral("Bäcker/Zoe"));
    const qsizetype hyphenated = ascending.indexOf(QStringLiteral("Bäcker-Krüger/Anna"));
    ASSERT_GE(plain, 0);
    ASSERT_GE(hyphenated, 0);
    EXPECT_LT(plain, hyphenated) << qPrintable(ascending.join(u'|'));
    EXPECT_TRUE(InNameOrder(ShownRows(), true));

    // The names turned round; then the first click on the town sorts the towns ascending.
    ClickHeader(QStringLiteral("NAME"));
    ASSERT_TRUE(WaitUntil([] { return !Session().SortAscending; }));
    ClickHeader(QStringLiteral("ORT"));
    ASSERT_TRUE(WaitUntil([] { return Session().SortKeyField1 == u"ORT"; }));
    EXPECT_TRUE(Session().SortAscending);
    EXPECT_TRUE(InCollationOrder(ColumnTexts(QStringLiteral("ORT")), true));
    // The first click on the name again ascending, the second descending.
    ClickHeader(QStringLiteral("NAME"));
    ASSERT_TRUE(WaitUntil([] { return Session().SortKeyField1 == u"NAME"; }));
    EXPECT_TRUE(Session().SortAscending);
    EXPECT_EQ(NamesOf(ShownRows()), ascending);
    ClickHeader(QStringLiteral("NAME"));
    ASSERT_TRUE(WaitUntil([] { return !Session().SortAscending; }));
    QStringList descending = ascending;
    std::reverse(descending.begin(), descending.end());
    ASSERT_EQ(NamesOf(ShownRows()), descending);

    // Printing every shown address: the preview's pages follow the list as shown.
    QStringList printed;
    OnModal([](QWidget *m) {
        auto *d = qobject_cast<Tf_Print *>(m);
        ASSERT_NE(d, nullptr) << qPrintable(journey::TextOf(m));
        ASSERT_TRUE(d->cbPreview->isChecked());
        journey::PrintAllShown(d, true);
    });
    OnModal([&](QWidget *m) {
        ASSERT_NE(qobject_cast<TF_Preview *>(m), nullptr) << qPrintable(m->windowTitle());
        QList<const TAdresse *> rows;
        for (int i = 0; i < Preview().PrintList.Count(); ++i)
            rows << Session().AdrList.Items(Preview().PrintList.Objects(i));
        printed = NamesOf(rows);
        QTest::keyClick(m, Qt::Key_Escape);
    });
    Keys(Qt::Key_P, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([this] { return AllAnswersUsed() && !QApplication::activeModalWidget(); })) << qPrintable(ModalLog());
    EXPECT_EQ(printed, descending);
    ASSERT_TRUE(EndProgram()) << qPrintable(ModalLog());
}

// A file large enough to be read, keyed and sorted on the list threads, as its user meets it: it
// opens in the order of a phone book, a click on the town's header shows it by town, one address
// is changed and Ctrl+S saves it (checked side by side as it is read back); a fresh process then
// reads every address as it was, the change included.
TEST_F(Journey, ALargeFileOpensSortedSortsByTownAndSavesWithCtrlS)
{
    constexpr int count = 30000;
    const QString file = Path(QStringLiteral("Gross.qlmap"));
    ASSERT_EQ(journey::RunQlmTool({QStringLiteral("gen"), QString::number(count), file}).ExitCode, 0);
    const QList<journey::Address> before = journey::ReadAddresses(file);
    ASSERT_EQ(before.size(), count);

    StartProgram({file});
    ASSERT_TRUE(WaitUntil([] { return Session().ViewList.Count() == count; }, 20000));
    const QList<const TAdresse *> opened = ShownRows();
    ASSERT_FALSE(opened.contains(nullptr));
    EXPECT_TRUE(InNameOrder(opened, true));

    ClickHeader(QStringLiteral("ORT"));
    ASSERT_TRUE(WaitUntil([] { return Session().SortKeyField1 == u"ORT" && Session().ViewList.Count() == count; }, 20000));
    const QStringList towns = ColumnTexts(QStringLiteral("ORT"));
    ASSERT_EQ(towns.size(), count);
    EXPECT_TRUE(InCollationOrder(towns, true)) << qPrintable(towns.mid(0, 20).join(u'|'));

    // The chosen address moves to Wilhelmshaven (the header click kept the address chosen at the
    // start). Names repeat in so large a list: where another address has the same name and
    // postcode, the address window asks whether the similar one may stay.
    QString name;
    OnModal([&name](QWidget *m) {
        TfrmAdrWork *f = journey::AdrWorkOf(m);
        ASSERT_NE(f, nullptr);
        name = f->txtName->text();
        journey::Retype(f->txtOrt, QStringLiteral("Wilhelmshaven"));
        journey::PressKey(Qt::Key_Return);
    });
    ASSERT_GE(Session().CurrentAdrIndex, 0);
    const TAdresse *chosen = Session().AdrList.Items(Session().CurrentAdrIndex);
    const bool similar = std::any_of(Session().AdrList.begin(), Session().AdrList.end(), [chosen](const TAdresse *a) {
        return a != chosen && a->Name == chosen->Name && a->Vorname == chosen->Vorname && a->Zusatz == chosen->Zusatz && a->Plz == chosen->Plz;
    });
    if (similar)
        AnswerMessage(QStringLiteral("Ja"), QStringLiteral("Ein ähnlicher Adressat ist bereits erfaßt!"));
    Keys(Qt::Key_F2);
    ASSERT_TRUE(WaitUntil([this] { return AllAnswersUsed() && AppWindows.frmAdrWork && !AppWindows.frmAdrWork->isVisible(); }))
        << qPrintable(ModalLog());
    ASSERT_FALSE(name.isEmpty());
    Keys(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([] { return !Session().AdrFileModified; }, 20000)) << qPrintable(ModalLog());

    const QList<journey::Address> after = journey::ReadAddresses(file);
    ASSERT_EQ(after.size(), count);
    int changed = 0;
    for (qsizetype i = 0; i < after.size(); ++i) {
        if (after[i] == before[i])
            continue;
        ++changed;
        EXPECT_EQ(after[i].value(QStringLiteral("Name")), name);
        EXPECT_EQ(after[i].value(QStringLiteral("Ort")), QStringLiteral("Wilhelmshaven"));
    }
    EXPECT_EQ(changed, 1);
    ASSERT_TRUE(EndProgram()) << qPrintable(ModalLog());
}
