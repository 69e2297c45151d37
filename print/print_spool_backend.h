#pragma once
// A print backend that prints into a folder: every submitted job becomes "job-0001.pdf" (counting
// up) with "job-0001.ini" beside it ([Job] Printer, Title, Copies, Range), and the panels are
// answered from a script instead of being shown. Tests and journeys install it with
// SetPrintBackend; the program itself never uses it.
#include "print_settings.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>

class TSpoolPrintBackend : public TPrintBackend {
public:
    explicit TSpoolPrintBackend(QString Folder, QStringList PrinterNames = {QStringLiteral("Testdrucker")});

    // One answer of a panel: False cancels it; otherwise Edit may change the settings first.
    struct TPanelAnswer {
        bool Ok = true;
        std::function<void(TPrintSettings &)> Edit;
    };
    std::deque<TPanelAnswer> PrintPanelAnswers;  // empty: the panel is confirmed unchanged
    std::deque<TPanelAnswer> LayoutPanelAnswers; // empty: the panel is confirmed unchanged
    int PrintPanelRuns = 0;
    int LayoutPanelRuns = 0;
    // Set: every submission is refused with this text.
    QString RefuseText;
    QString Default;

    QStringList Printers() override { return m_printers; }
    QString DefaultPrinter() override { return Default; }
    bool RunPrintPanel(TPrintSettings &Settings, int PageCount, QWidget *Parent) override;
    bool RunPageLayoutPanel(TPrintSettings &Settings, QWidget *Parent) override;
    int Submit(const QString &PdfFile, const TPrintSettings &Settings, const QString &Title,
               QString &ErrorText) override;

    // The files of job n (from 1).
    QString JobPdf(int N) const;
    QString JobIni(int N) const;
    int JobCount() const { return m_jobs; }

private:
    QString m_folder;
    QStringList m_printers;
    int m_jobs = 0;
};
