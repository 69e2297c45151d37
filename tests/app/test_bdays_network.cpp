// The birthday window in network mode: every listed address asks the server for its record; a
// refused record is left alone and its lock, which someone else holds, is not released.
#include "adr_textstream.h"
#include "frm_bdays.h"
#include "net_notify.h"
#include "netcom.h"
#include "qlmserver.h"
#include "session_hooks.h"
#include "test_modal_support.h"
#include "test_net_support.h"
#include "tw_msgdlg.h"
#include "tw_tools.h"
#include "../data/test_adr_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString NetFile = QStringLiteral("Geburtstage.qlmap");

class BirthdayNetTest : public nettest::ServerFileTest {
protected:
    void SetUp() override
    {
        OpenServerFile(NetFile, [](TAdrList &List) {
            for (int i = 1; i <= 2; ++i) {
                auto *a = new TAdresse;
                a->ID = i;
                a->Name = QStringLiteral("N%1").arg(i);
                a->Geboren = QStringLiteral("14.06.1980");
                List.Add(a);
            }
        });
        if (HasFatalFailure())
            return;
        ASSERT_EQ(Session().AdrList.Count(), 2);
        SessionHooks().Now = [] { return QDateTime(QDate(2025, 6, 10), QTime(9, 0)); };
    }
    QStringList commandsAfter(qsizetype N) { return CommandsAfter(N); }
};

TEST_F(BirthdayNetTest, ARefusedRecordIsNeitherChangedNorReleased)
{
    ScopedMsgResponder r;
    server.Call([](TQlmServer &s) { s.SetNextReply(QStringLiteral("CanEditAdr"), QStringLiteral("Die Adresse wird gerade bearbeitet.")); });
    modaltest::whenShown<Tf_BDays>([](Tf_BDays *d) { QTest::mouseClick(d->bnOK, Qt::LeftButton); });
    CheckAllBirthdays(nullptr);
    // Address 1 is refused; address 2 gets its proposed lead time and goes back to the server.
    EXPECT_EQ(commandsAfter(3), (QStringList{QStringLiteral("CanEditAdr"), QStringLiteral("CanEditAdr"),
                                             QStringLiteral("UpdateAndReleaseRecord")}));
    EXPECT_TRUE(Session().AdrList.Items(Session().AdrList.IndexOfID(1))->NextRemind.isEmpty());
    EXPECT_EQ(Session().AdrList.Items(Session().AdrList.IndexOfID(2))->NextRemind, QStringLiteral("0"));
    EXPECT_FALSE(Session().AdrFileModified);
    EXPECT_TRUE(r.Messages().contains(QStringLiteral("Die Adresse wird gerade bearbeitet.")));
}

} // namespace
