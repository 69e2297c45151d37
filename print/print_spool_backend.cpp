#include "print_spool_backend.h"

#include <QDir>
#include <QFile>
#include <QSettings>

TSpoolPrintBackend::TSpoolPrintBackend(QString Folder, QStringList PrinterNames)
    : m_folder(std::move(Folder)), m_printers(std::move(PrinterNames))
{
    // by name (not reached): the program never makes this back end: the tests' stand-in printer spools into the folder
    //   they give
    QDir().mkpath(m_folder);
}

bool TSpoolPrintBackend::RunPrintPanel(TPrintSettings &Settings, int PageCount, QWidget *Parent)
{
    Q_UNUSED(Parent);
    ++PrintPanelRuns;
    TPanelAnswer a;
    if (!PrintPanelAnswers.empty()) {
        a = PrintPanelAnswers.front();
        PrintPanelAnswers.pop_front();
    }
    if (!a.Ok)
        return false;
    Q_UNUSED(PageCount);
    if (a.Edit)
        a.Edit(Settings);
    return true;
}

bool TSpoolPrintBackend::RunPageLayoutPanel(TPrintSettings &Settings, QWidget *Parent)
{
    Q_UNUSED(Parent);
    ++LayoutPanelRuns;
    TPanelAnswer a;
    if (!LayoutPanelAnswers.empty()) {
        a = LayoutPanelAnswers.front();
        LayoutPanelAnswers.pop_front();
    }
    if (!a.Ok)
        return false;
    if (a.Edit)
        a.Edit(Settings);
    return true;
}

QString TSpoolPrintBackend::JobPdf(int N) const
{
    return m_folder + QStringLiteral("/job-%1.pdf").arg(N, 4, 10, QLatin1Char('0'));
}

QString TSpoolPrintBackend::JobIni(int N) const
{
    return m_folder + QStringLiteral("/job-%1.ini").arg(N, 4, 10, QLatin1Char('0'));
}

int TSpoolPrintBackend::Submit(const QString &PdfFile, const TPrintSettings &Settings, const QString &Title,
                               QString &ErrorText)
{
    if (!RefuseText.isEmpty()) {
        ErrorText = RefuseText;
        return 0;
    }
    if (!m_printers.contains(Settings.Printer)) {
        ErrorText = QStringLiteral("The printer or class does not exist.");
        return 0;
    }
    const int n = m_jobs + 1;
    // by name (not reached): the program never makes this back end: the tests' stand-in printer spools into the folder
    //   they give
    QFile::remove(JobPdf(n));
    // by name (not reached): as above
    if (!QFile::copy(PdfFile, JobPdf(n))) {
        ErrorText = QStringLiteral("No space left on device");
        return 0;
    }
    // by name (not reached): as above
    QSettings ini(JobIni(n), QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("Job"));
    ini.setValue(QStringLiteral("Printer"), Settings.Printer);
    ini.setValue(QStringLiteral("Title"), Title);
    ini.setValue(QStringLiteral("Copies"), Settings.Copies);
    ini.setValue(QStringLiteral("Range"), PageRangeText(Settings));
    ini.endGroup();
    ini.sync();
    m_jobs = n;
    return n;
}
