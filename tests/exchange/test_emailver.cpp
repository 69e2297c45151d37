// The distribution-list dialog keeps its separator and names choices in the settings, whatever
// the dialog's result.
#include "emailver.h"

#include "tw_settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QRadioButton>

#include <gtest/gtest.h>

// Runs the dialog twice against one settings file: the first instance starts from defaults, is
// changed and rejected, and the second must show the changed choices.
TEST(EmailVerteiler, ChoicesComeFromAndGoBackToTheSettings)
{
    InitSettingsUnit();
    // Settings left by an earlier run would override the defaults checked below.
    QFile::remove(IniFileName);
    {
        Tf_eMailVerteiler dlg;
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("e-Mail Verteiler erstellen..."));
        EXPECT_TRUE(dlg.rbSemi->isChecked());
        EXPECT_FALSE(dlg.cbUseMailWithNames->isChecked());
        EXPECT_EQ(dlg.cbUseeMail->currentIndex(), 0);
        EXPECT_EQ(dlg.cbUseeMail->count(), 3);
        dlg.rbKomma->setChecked(true);
        dlg.cbUseMailWithNames->setChecked(true);
        dlg.reject();
    }
    // The fallback is false, so true proves that the key was stored; here it means comma instead
    // of semicolon.
    EXPECT_TRUE(IniReadBool(QStringLiteral("Optionen"), QStringLiteral("E-Mail-Verteiler"), false));
    EXPECT_TRUE(IniReadBool(QStringLiteral("Optionen"), QStringLiteral("E-Mail-WithNames"), false));
    Tf_eMailVerteiler again;
    EXPECT_TRUE(again.rbKomma->isChecked());
    EXPECT_TRUE(again.cbUseMailWithNames->isChecked());
    QFile::remove(IniFileName);
}
