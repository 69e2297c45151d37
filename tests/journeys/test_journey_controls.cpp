// No control of the main window or the address window is silent: every menu item and button
// either runs a command that is part of this version or says that it is not available.
#include "journey_support.h"

#include "frm_adrwork.h"
#include "frm_main_interface.h"

#include <QComboBox>
#include <QLineEdit>
#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QRadioButton>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <iostream>

namespace {

// Whether anything listens to a signal of Object.
struct SignalAccess : QObject {
    static int receiversOf(const QObject *Object, const char *Signal)
    {
        return (Object->*(&SignalAccess::receivers))(Signal);
    }
};

bool isQtInternal(const QObject *O)
{
    return O->objectName().isEmpty() || O->objectName().startsWith(QLatin1String("qt_"));
}

// A control the user cannot press, and a check box or option button, whose work is the state it
// holds for the command that reads it, are not walked.
bool notWalked(const QObject *O)
{
    if (auto *a = qobject_cast<const QAction *>(O))
        return !a->isEnabled() || (a->isCheckable() && !SignalAccess::receiversOf(a, SIGNAL(triggered(bool))));
    if (auto *b = qobject_cast<const QAbstractButton *>(O))
        return !b->isEnabled() || qobject_cast<const QCheckBox *>(O) || qobject_cast<const QRadioButton *>(O);
    return false;
}

// StrictToolButtons: a tool button's own pressed() connection (for its menu) counts as no handler.
bool handledByItself(const QObject *O, bool StrictToolButtons = false)
{
    if (auto *a = qobject_cast<const QAction *>(O))
        return a->isSeparator() || a->menu() || SignalAccess::receiversOf(a, SIGNAL(triggered(bool))) > 0 ||
               SignalAccess::receiversOf(a, SIGNAL(toggled(bool))) > 0;
    if (auto *tb = qobject_cast<const QToolButton *>(O); tb && tb->menu())
        return true;
    const int ownPressed = StrictToolButtons && qobject_cast<const QToolButton *>(O) ? 1 : 0;
    return SignalAccess::receiversOf(O, SIGNAL(clicked(bool))) > 0 || SignalAccess::receiversOf(O, SIGNAL(toggled(bool))) > 0 ||
           SignalAccess::receiversOf(O, SIGNAL(pressed())) > ownPressed;
}

// Clicks or triggers a control as a user would.
void activate(QObject *O)
{
    if (auto *a = qobject_cast<QAction *>(O))
        a->trigger();
    else if (auto *b = qobject_cast<QAbstractButton *>(O))
        b->click();
}

} // namespace

TEST_F(Journey, EveryControlOfTheMainWindowWorksOrSaysItIsNotAvailable)
{
    Tfrm_Main *w = StartProgram({CopySample(QStringLiteral("Adressen.qlmap"))});
    QStringList built, notBuilt, silent;
    QList<QObject *> controls;
    for (QAction *a : w->findChildren<QAction *>())
        controls << a;
    for (QAbstractButton *b : w->findChildren<QAbstractButton *>())
        controls << b;
    for (QObject *c : controls) {
        if (isQtInternal(c) || notWalked(c))
            continue;
        const QString handler = HandlerOf(c);
        if (handler.isEmpty()) {
            if (!handledByItself(c))
                silent << c->objectName();
            continue;
        }
        if (HasMainCommand(handler)) {
            built << c->objectName() + QLatin1Char('=') + handler;
            continue;
        }
        notBuilt << c->objectName() + QLatin1Char('=') + handler;
        // A command that is not part of this version says so, and nothing else happens.
        const size_t seen = Modals().size();
        AnswerMessage(QStringLiteral("OK"), CommandNotAvailableText);
        w->Run(handler, c);
        EXPECT_TRUE(WaitUntil([&] { return AllAnswersUsed() && !QApplication::activeModalWidget(); }, 5000))
            << qPrintable(c->objectName());
        EXPECT_EQ(Modals().size(), seen + 1) << qPrintable(c->objectName());
    }
    EXPECT_TRUE(silent.isEmpty()) << "silent controls: " << qPrintable(silent.join(QStringLiteral(", ")));
    // The walk, for the record of what this version offers.
    built.sort();
    notBuilt.sort();
    std::cout << "built: " << qPrintable(built.join(QStringLiteral(", "))) << "\nnot built: "
              << qPrintable(notBuilt.join(QStringLiteral(", "))) << "\n";
    EXPECT_FALSE(built.isEmpty());
}

TEST_F(Journey, EveryControlOfTheAddressWindowWorksOrSaysItIsNotAvailable)
{
    StartProgram({CopySample(QStringLiteral("Adressen.qlmap"))});
    OnModal([this](QWidget *m) {
        TfrmAdrWork *f = journey::AdrWorkOf(m);
        ASSERT_NE(f, nullptr);
        QStringList silent, notBuilt;
        QList<QObject *> controls;
        for (QAction *a : f->findChildren<QAction *>())
            controls << a;
        for (QAbstractButton *b : f->findChildren<QAbstractButton *>())
            controls << b;
        for (QObject *c : controls) {
            if (isQtInternal(c) || notWalked(c))
                continue;
            const QString handler = AdrWorkHandlerOf(c);
            if (handler.isEmpty()) {
                if (!handledByItself(c, true))
                    silent << c->objectName();
                continue;
            }
            if (HasAdrWorkCommand(handler))
                continue;
            notBuilt << c->objectName();
            const size_t seen = Modals().size();
            AnswerMessage(QStringLiteral("OK"), CommandNotAvailableText);
            activate(c);
            EXPECT_EQ(Modals().size(), seen + 1) << qPrintable(c->objectName());
        }
        EXPECT_TRUE(silent.isEmpty()) << "silent controls: " << qPrintable(silent.join(QStringLiteral(", ")));
        std::cout << "address window, not built: " << qPrintable(notBuilt.join(QStringLiteral(", "))) << "\n";
        f->done(0);
    });
    Keys(Qt::Key_F2);
    ASSERT_TRUE(WaitUntil([this] { return AllAnswersUsed() && AppWindows.frmAdrWork && !AppWindows.frmAdrWork->isVisible(); })) << qPrintable(ModalLog());
}
