#include "statistics_views.h"

#include "adr_lists.h"
#include "adr_recordline.h"
#include "fchart.h"
#include "frm_adrwork.h"
#include "frm_main.h"
#include "frm_main_interface.h"
#include "session_hooks.h"
#include "statistics.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"
#include "tw_tools.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QBoxLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QUrl>


namespace {

template <class T = QWidget>
T *control(const char *Name)
{
    return AppWindows.frm_Main ? AppWindows.frm_Main->Control<T>(QString::fromUtf8(Name)) : nullptr;
}

QDate today()
{
    return SessionNow().date();
}

void selectYear(QComboBox *Box, int Year)
{
    if (Box)
        Box->setCurrentIndex(Box->findText(QString::number(qBound(1990, Year, 2030))));
}

void ShowStatisticsChart()
{
    QWidget *back = control("pnAuswertungViewBack");
    if (QWidget *info = control("pnChartInfo"))
        info->hide();
    if (!AppWindows.F_Chart && back) {
        back->setUpdatesEnabled(false);
        AppWindows.F_Chart = new TF_Chart(back);
        // The chart takes the whole panel below the bar.
        if (auto *l = qobject_cast<QBoxLayout *>(back->layout())) {
            for (int i = l->count() - 1; i >= 0; --i)
                if (l->itemAt(i)->spacerItem())
                    delete l->takeAt(i);
            l->addWidget(AppWindows.F_Chart, 1);
        }
        back->setUpdatesEnabled(true);
    }
    if (AppWindows.F_Chart)
        AppWindows.F_Chart->show();
    if (QWidget *bn = control("bnCloseChart"))
        bn->setEnabled(true);
}

void fillChart(const QStringList &Names, const QStringList &Values, const QString &Header, bool RandomColor)
{
    AppWindows.F_Chart->setUpdatesEnabled(false);
    AppWindows.F_Chart->sgData->clearContents();
    AppWindows.F_Chart->sgData->setRowCount(std::max(int(Names.size()), 1));
    for (int r = 0; r < Names.size(); ++r) {
        AppWindows.F_Chart->sgData->setItem(r, 0, new QTableWidgetItem(Names[r]));
        AppWindows.F_Chart->sgData->setItem(r, 1, new QTableWidgetItem(Values[r]));
    }
    AppWindows.F_Chart->ChartHeader->setText(Header);
    AppWindows.F_Chart->cbShowDatalist->setChecked(true);
    AppWindows.F_Chart->RandomColor = RandomColor;
    struct Resume {
        ~Resume() { AppWindows.F_Chart->setUpdatesEnabled(true); }
    } resume;
    AppWindows.F_Chart->UpdateChart();
}

void countView(const QString &Field, const QString &SubField, const QString &SubValue, const QString &Header)
{
    if (Session().ViewList.Count() == 0)
        return;
    ShowStatisticsChart();
    if (!AppWindows.F_Chart)
        return;
    auto *cbEx = control<QCheckBox>("cbExcludeAnredeValue");
    auto *se = control<QSpinBox>("seAnredeExcept");
    const QList<TCountRow> rows =
        CountFieldValues(Session().AdrList, Session().ViewList, Field, SubField, SubValue, cbEx && cbEx->isChecked(), se ? se->value() : 10);
    QStringList names, values;
    for (const TCountRow &r : rows) {
        names << r.Name;
        values << QString::number(r.Count);
    }
    fillChart(names, values, Header, true);
}

} // namespace

void nbPagesPageChanged(Tfrm_Main *Form)
{
    auto *nbPages = Form->Control<QStackedWidget>(QStringLiteral("nbPages"));
    auto *nbTasks = Form->Control<QStackedWidget>(QStringLiteral("nbTasks"));
    if (!nbPages || !nbTasks || !nbPages->currentWidget())
        return;
    const bool stats = nbPages->currentWidget()->objectName().compare(QLatin1String("Auswertung"), Qt::CaseInsensitive) == 0;
    const auto show = [nbTasks](const QString &Page) {
        if (QWidget *w = nbTasks->findChild<QWidget *>(Page, Qt::FindDirectChildrenOnly))
            nbTasks->setCurrentWidget(w);
    };
    if (!stats) {
        show(QStringLiteral("AdressenView"));
        return;
    }
    show(QStringLiteral("AuswertungView"));
    auto *cbLaender = Form->Control<QComboBox>(QStringLiteral("cbLaender"));
    auto *cbVon = Form->Control<QComboBox>(QStringLiteral("cbVonJahr"));
    auto *cbBis = Form->Control<QComboBox>(QStringLiteral("cbBisJahr"));
    if (cbLaender && cbLaender->count() == 0) {
        // The states offered by the address window's state field.
        QStringList states;
        if (AppWindows.frmAdrWork)
            if (auto *txtStaat = AppWindows.frmAdrWork->findChild<QComboBox *>(QStringLiteral("txtStaat")))
                for (int i = 0; i < txtStaat->count(); ++i)
                    states << txtStaat->itemText(i);
        cbLaender->addItems(states);
        cbLaender->insertItem(0, QStringLiteral("Standort"));
        cbLaender->setCurrentIndex(0);
        for (QComboBox *b : {cbVon, cbBis})
            if (b) {
                for (int y = 1990; y <= 2030; ++y)
                    b->addItem(QString::number(y));
                selectYear(b, today().year());
            }
    }
    if (!AppWindows.F_Chart || !AppWindows.F_Chart->isVisible()) {
        QDate earliest, latest;
        CreationDateRange(Session().AdrList, Session().ViewList, today(), earliest, latest);
        // Years outside the lists' range select their nearest end.
        selectYear(cbVon, earliest.year());
        selectYear(cbBis, latest.year());
    }
}

void bnPesonasClick()
{
    countView(QStringLiteral("AnredeKopf"), QString(), QString(),
              QStringLiteral("Auswertung nach Feld Anrede ( nach Geschlecht / Unernehmen ) "));
}

void bnCountrysclick()
{
    countView(QStringLiteral("Staat"), QString(), QString(), QStringLiteral("Auswertung nach Feld Staat"));
}

void bnLKzClick()
{
    countView(QStringLiteral("Land"), QString(), QString(), QStringLiteral("Auswertung nach Feld \"LKz\" ( Länder-Code ) "));
}

void bnPLZClick()
{
    auto *cbLaender = control<QComboBox>("cbLaender");
    countView(QStringLiteral("PLZ"), QStringLiteral("Staat"), cbLaender ? cbLaender->currentText() : QString(),
              QStringLiteral("Auswertung nach Land und Postleitzahlen ( Feld Staat und  PLZ )"));
}

void bnVerlaufClick()
{
    if (Session().ViewList.Count() == 0)
        return;
    auto *cbVon = control<QComboBox>("cbVonJahr");
    auto *cbBis = control<QComboBox>("cbBisJahr");
    auto *growings = control<QCheckBox>("cbOnlyGrowings");
    auto *months = control<QCheckBox>("cbOnlyMonth");
    bool okVon = false, okBis = false;
    const int von = cbVon ? cbVon->currentText().toInt(&okVon) : 0;
    const int bis = cbBis ? cbBis->currentText().toInt(&okBis) : 0;
    const bool onlyMonth = months && months->isChecked();
    if (!okVon || !okBis) {
        ShowMsg(QStringLiteral("Bitte wählen Sie zunächst die Jahre aus, für die der Verlauf angezeigt werden soll."));
        return;
    }
    if (!onlyMonth && von > bis) {
        ShowMsg(QStringLiteral("Das Jahr unter \"Von Jahr:\" liegt nach dem Jahr unter \"Bis Jahr:\".") + QStringLiteral("\r\r") +
                QStringLiteral("Bitte wählen Sie ein Jahr, das nicht nach dem Bis-Jahr liegt."));
        return;
    }
    ShowStatisticsChart();
    if (!AppWindows.F_Chart)
        return;
    const TGrowthView v = GrowthView(Session().AdrList, Session().ViewList, von, bis, growings && growings->isChecked(), onlyMonth, today());
    QStringList values;
    for (double x : v.Values)
        values << QString::number(x, 'g', 15);
    fillChart(v.Labels, values, v.Header, false);
}

void cbOnlyMonthMouseUp()
{
    auto *months = control<QCheckBox>("cbOnlyMonth");
    const bool on = months && months->isChecked();
    if (auto *bn = control<QAbstractButton>("bnVerlauf"))
        bn->setText(on ? QStringLiteral("Verlauf nach\nMonaten") : QStringLiteral("Verlauf nach\nJahren"));
    if (auto *lb = control<QLabel>("lbBisJahr"))
        lb->setText(on ? QStringLiteral("Im Jahr:") : QStringLiteral("Bis Jahr:"));
    if (QWidget *cbVon = control("cbVonJahr"))
        cbVon->setEnabled(!on);
}

void bnCloseChartClick()
{
    if (AppWindows.F_Chart && AppWindows.F_Chart->isVisible()) {
        AppWindows.F_Chart->hide();
        if (QWidget *bn = control("bnCloseChart"))
            bn->setEnabled(false);
        if (QWidget *info = control("pnChartInfo"))
            info->show();
    }
}

void bnShowCurrentAdressInfoClick()
{
    // by name (user-named): the address file open in the window (the user opened it)
    if (Session().CurrentFileName.isEmpty() || !QFileInfo(Session().CurrentFileName).isFile()) {
        ShowMsg(QStringLiteral("Es ist aktuell keine Datei geladen oder die Datei existiert noch nicht oder nicht mehr."));
        return;
    }
    const QFileInfo fi(Session().CurrentFileName);
    static const char *const days[7] = {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};
    // by name (user-named): the address file open in the window (the user opened it), its date for the message
    const QDateTime t = FileAgeOrNow(Session().CurrentFileName);
    const QString lf = QStringLiteral("\n");
    // by name (user-named): the address file open in the window (the user opened it), its size for the message
    const QString text = QStringLiteral("Folgende Information zu Ihrer aktuell geladeneen Adressendatei: ") + lf + lf +
                         QStringLiteral("Name          : ") + fi.fileName() + lf + QStringLiteral("Speicher-Ort  : ") +
                         AddTrailingSlash(fi.absolutePath()) + lf + QStringLiteral("Adressen      : ") +
                         QString::number(GetAdrCount()) + lf + QStringLiteral("Datum         : ") +
                         QString::fromUtf8(days[qBound(1, t.date().dayOfWeek(), 7) - 1]) + QLatin1Char(' ') +
                         t.toString(QStringLiteral("dd.MM.yyyy HH:mm")) + lf + QStringLiteral("Größe         : ") +
                         FileSizeToStr(GetSizeOfFile(Session().CurrentFileName)) + lf + QStringLiteral("Verschlüsselt : ") +
                         (Session().FileInfo.PassWordUtf8.isEmpty() ? QStringLiteral("Nein") : QStringLiteral("Ja")) + lf + lf +
                         QStringLiteral("Soll der Speicher-Ordner nun im Dateimanager des Betriebssystems angezeigt werden?");
    if (ShowMsgDialog(text, mtInformation, mbYesNo, 0) == mrYes)
        // by name (user-named): the folder of the address file open in the window, handed to the desktop at the user's
        //   "Ja"
        QDesktopServices::openUrl(QUrl::fromLocalFile(fi.absolutePath()));
}

void InstallStatisticsViews()
{
    RegisterMainCommand(QStringLiteral("bnPesonasClick"), [](QObject *) { bnPesonasClick(); });
    RegisterMainCommand(QStringLiteral("bnLaenderClick"), [](QObject *) { bnCountrysclick(); });
    RegisterMainCommand(QStringLiteral("bnLaenderCodeClick"), [](QObject *) { bnLKzClick(); });
    RegisterMainCommand(QStringLiteral("bnPLZClick"), [](QObject *) { bnPLZClick(); });
    RegisterMainCommand(QStringLiteral("bnVerlaufClick"), [](QObject *) { bnVerlaufClick(); });
    RegisterMainCommand(QStringLiteral("bnCloseChartClick"), [](QObject *) { bnCloseChartClick(); });
    RegisterMainCommand(QStringLiteral("bnShowCurrentAdressInfoClick"), [](QObject *) { bnShowCurrentAdressInfoClick(); });
}

void ConnectStatisticsViews(Tfrm_Main *Form)
{
    AppWindows.F_Chart = nullptr;
    if (auto *nbPages = Form->Control<QStackedWidget>(QStringLiteral("nbPages")))
        QObject::connect(nbPages, &QStackedWidget::currentChanged, Form,
                         [Form] { GuardedCall(Form, [Form] { nbPagesPageChanged(Form); }); });
    if (auto *months = Form->Control<QCheckBox>(QStringLiteral("cbOnlyMonth")))
        QObject::connect(months, &QCheckBox::clicked, Form, [Form] { GuardedCall(Form, [] { cbOnlyMonthMouseUp(); }); });
    QObject::connect(Form, &QObject::destroyed, [] { AppWindows.F_Chart = nullptr; });
}
