/*
 * Edits one word processor entry, made up of a program name, its executable and its template
 * folder. The entry travels as a single string separated by semicolons: SetEntry spreads it over
 * the three controls and Entry joins them again. The dialog saves nothing itself; its result code
 * tells the caller which button ended it, and Entry supplies the values. The browse buttons just
 * fill the text fields, whereas copying the sample letters acts on the disk immediately, whatever
 * button closes the dialog later.
 */
#include "fselectwordprocesor.h"

#include "exchange_support.h"
#include "ftvtemplate.h"
#include "session_hooks.h"
#include "tw_formparts.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"
#include "tw_tools.h"
#include "tw_winman.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using formparts::label;
using formparts::named;

// These texts are more than captions. Entry writes the chosen one into the stored string, SetEntry
// looks it up again by its full text, and bnCopyTemplateClick searches it for product names.
// Rewording a line means that entries stored with the old wording no longer select anything; the
// order can be changed freely.
QStringList WordProcessorChoices()
{
    return {QStringLiteral("7.0 / Office 95"),
            QStringLiteral("8.0 / Office 97"),
            QStringLiteral("9.0 / Office 2000"),
            QStringLiteral("10.0 / Office 2002 (Office XP)"),
            QStringLiteral("11.0 / Office 2003 (Office XP)"),
            QStringLiteral("12.0 / Office 2007 (XP/Vista)"),
            QStringLiteral("14.0 / Office 2010 (Vista/Seven)"),
            QStringLiteral("15.0 / Office 2013 (Windows 8)"),
            QStringLiteral("16.0 / 19.0 / Office 2016-2019, 365 (Windows 10,11)"),
            QStringLiteral("Papyrus"),
            QStringLiteral("StarOffice"),
            QStringLiteral("OpenOffice"),
            QStringLiteral("LibreOffice"),
            QStringLiteral("Scribola"),
            QStringLiteral("Ornapage")};
}

// CustomizeWindowHint with just the title hint asks for a frame without a close button, so the
// dialog is normally left through its own buttons.
TF_SelectWordProcessor::TF_SelectWordProcessor(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("F_SelectWordProcessor"));
    setWindowTitle(QStringLiteral("Textverarbeitung auswählen oder bearbeiten..."));
    cbWordVersion = named(new QComboBox(this), QStringLiteral("cbWordVersion"));
    cbWordVersion->addItems(WordProcessorChoices());
    // More than the 15 choices, so the opened list needs no scrolling.
    cbWordVersion->setMaxVisibleItems(18);
    // Filling a combo box selects its first entry. Resetting to -1 keeps a new entry from naming a
    // word processor nobody picked.
    cbWordVersion->setCurrentIndex(-1);
    edEditorExename = named(new QLineEdit(this), QStringLiteral("edEditorExename"));
    lbExeHint = label(QStringLiteral("lbExeHint"),
                      QStringLiteral("Hier bitte Pfad und Dateiname der EXE-Datei der Textverarbeitung angeben."), this);
    lbExeHint->setWordWrap(true);
    bnFindWordProg = named(new QPushButton(QStringLiteral("Auswählen..."), this), QStringLiteral("bnFindWordProg"));
    txtTemplatePath = named(new QLineEdit(this), QStringLiteral("txtTemplatePath"));
    bnSelectFolder = named(new QPushButton(QStringLiteral("Auswählen..."), this), QStringLiteral("bnSelectFolder"));
    bnSearchOnDisk = named(new QPushButton(QStringLiteral("Festplatte durchsuchen"), this), QStringLiteral("bnSearchOnDisk"));
    bnCopyTemplate = named(new QPushButton(QStringLiteral("Vorlagen kopieren"), this), QStringLiteral("bnCopyTemplate"));
    bnOK = named(new QPushButton(QStringLiteral("OK"), this), QStringLiteral("bnOK"));
    bnOK->setDefault(true);
    bnCanel = named(new QPushButton(QStringLiteral("&Abbrechen"), this), QStringLiteral("bnCanel"));
    bnHelp = named(new QPushButton(QStringLiteral("&Hilfe"), this), QStringLiteral("bnHelp"));
    // Buttons in a QDialog are auto-default: the focused one would take over the Enter key. With
    // that switched off here, Enter in a text field goes to bnOK.
    for (QPushButton *b : {bnFindWordProg, bnSelectFolder, bnSearchOnDisk, bnCopyTemplate, bnCanel, bnHelp})
        b->setAutoDefault(false);

    auto *grid = new QGridLayout;
    auto *lbVersion = label(QStringLiteral("lbWordVersion"), QStringLiteral("Benutzte Textverarbeitung:"), this);
    lbVersion->setBuddy(cbWordVersion);
    grid->addWidget(lbVersion, 0, 0, 1, 2);
    grid->addWidget(cbWordVersion, 1, 0, 1, 2);
    auto *lbExe = label(QStringLiteral("lbEditorExename"), QStringLiteral("Programmdatei (incl. Pfadname):"), this);
    lbExe->setBuddy(edEditorExename);
    grid->addWidget(lbExe, 2, 0, 1, 2);
    grid->addWidget(edEditorExename, 3, 0);
    grid->addWidget(bnFindWordProg, 3, 1);
    grid->addWidget(lbExeHint, 4, 0, 1, 2);
    auto *lbFolder = label(QStringLiteral("lbTemplatePath"), QStringLiteral("Vorlagenverzeichnis der Textverarbeitung :"), this);
    lbFolder->setBuddy(txtTemplatePath);
    grid->addWidget(lbFolder, 5, 0, 1, 2);
    grid->addWidget(txtTemplatePath, 6, 0);
    grid->addWidget(bnSelectFolder, 6, 1);
    auto *tools = new QHBoxLayout;
    tools->addWidget(bnSearchOnDisk);
    tools->addWidget(bnCopyTemplate);
    tools->addStretch(1);
    grid->addLayout(tools, 7, 0, 1, 2);
    grid->setColumnStretch(0, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(bnHelp);
    buttons->addStretch(1);
    buttons->addWidget(bnOK);
    buttons->addWidget(bnCanel);
    auto *col = new QVBoxLayout(this);
    col->addLayout(grid);
    col->addStretch(1);
    col->addLayout(buttons);
    resize(520, 300);

    // There is no search of the disk for word processors, and no help page of its own.
    bnSearchOnDisk->setVisible(false);
    bnHelp->setVisible(false);
    // Comes after the layout and the initial size are set; the destructor undoes the registration
    // with RemoveFrm.
    WinMan.InitRescale(this);

    connect(bnFindWordProg, &QPushButton::clicked, this, &TF_SelectWordProcessor::bnFindWordProgClick);
    connect(bnSelectFolder, &QPushButton::clicked, this, &TF_SelectWordProcessor::bnSelectFolderClick);
    connect(bnCopyTemplate, &QPushButton::clicked, this, &TF_SelectWordProcessor::bnCopyTemplateClick);
    // Closes without checking the fields, so Entry may return empty parts that the caller has to
    // expect.
    connect(bnOK, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(bnCanel, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

TF_SelectWordProcessor::~TF_SelectWordProcessor()
{
    WinMan.RemoveFrm(this);
}

// Fields are counted from 1. An entry with the parts LibreOffice, /usr/bin/soffice and
// /srv/templates selects the matching choice and fills the two text fields in that order. A name
// that is not in the list gives index -1: nothing is selected, and Entry then returns an empty
// first part.
void TF_SelectWordProcessor::SetEntry(const QString &Entry)
{
    cbWordVersion->setCurrentIndex(cbWordVersion->findText(GetQuotedSepField(QLatin1Char(';'), Entry, 1)));
    edEditorExename->setText(GetQuotedSepField(QLatin1Char(';'), Entry, 2));
    txtTemplatePath->setText(GetQuotedSepField(QLatin1Char(';'), Entry, 3));
}

// The reverse of SetEntry: separator and order of the parts must stay the same in both. The
// joining function handles the quoting, so a semicolon within a path should not be written here by
// hand-made concatenation.
QString TF_SelectWordProcessor::Entry() const
{
    return JoinQuotedSepFields(QLatin1Char(';'), {cbWordVersion->currentText(), edEditorExename->text(), txtTemplatePath->text()});
}

void TF_SelectWordProcessor::bnFindWordProgClick()
{
    // Programs on this system have no extension to filter by, so both choices list every file.
    // The chooser starts where the program named so far lies, else among the installed programs.
    TSaveDialogRequest req;
    // Pairs of caption and pattern, separated by vertical bars.
    req.Filter = QStringLiteral("Textverarbeitungs-Programm (*)|*|Alle Dateien (*)|*");
    // For /opt/office/writer this gives /opt/office. An empty field, or a bare name such as
    // writer, gives the working directory of the program instead; the test for an empty field
    // below keeps the first of these from being used as the start folder.
    const QString folder = QFileInfo(edEditorExename->text().trimmed()).absolutePath();
    // by name (look only): where the file dialog starts
    req.InitialDir = !edEditorExename->text().trimmed().isEmpty() && QDir(folder).exists() ? folder : QStringLiteral("/usr/bin");
    // The field changes only when the dialog was confirmed; after a cancel the former path
    // remains.
    if (ExchangeOpenDialog(req))
        edEditorExename->setText(req.FileName);
}

void TF_SelectWordProcessor::bnSelectFolderClick()
{
    // The emptiness test that follows is needed besides exists(), because QDir takes an empty path
    // to mean the working directory, which would then become the start folder.
    const QString current = txtTemplatePath->text();
    // by name (look only): where the file dialog starts
    const QString start = !current.isEmpty() && QDir(current).exists() ? current : QDir::homePath();
    const QString chosen = ExchangeChooseFolder(QStringLiteral("Vorlagenverzeichnis der Textverarbeitung"), start);
    // An empty result means that no folder was chosen, so the field keeps its text.
    if (!chosen.isEmpty())
        txtTemplatePath->setText(chosen);
}

// Checks the folder first, then the word processor, and copies last. The dialog remains open in
// all cases.
void TF_SelectWordProcessor::bnCopyTemplateClick()
{
    const QString folder = txtTemplatePath->text();
    // Has to come before the existence test: QDir would read an empty path as the working
    // directory and find it present.
    if (folder.isEmpty()) {
        ShowMsg(QStringLiteral("Ohne Angabe des Pfades kann die Datei nicht kopiert werden!"));
        return;
    }
    // by name (user-named): the template folder the user typed or chose
    if (!QDir(folder).exists()) {
        ShowMsg(QStringLiteral("Das angegebene Verzeichnis existiert nicht!"));
        return;
    }
    const QString version = cbWordVersion->currentText();
    // The letters are OpenDocument templates, so they are copied for these three office suites.
    // With another choice, or none, the function ends here without a message. The comparison is
    // case-sensitive and relies on the wording in WordProcessorChoices.
    if (!version.contains(QLatin1String("OpenOffice")) && !version.contains(QLatin1String("StarOffice")) &&
        !version.contains(QLatin1String("LibreOffice")))
        return;
    // Stays true only if each letter was copied. The copy call stands before the old value in the
    // condition below, so a failure does not stop the later files: if the first letter is missing
    // and the second is copied, the second arrives and the result is still false.
    bool copied = true;
    for (const QString &name : SampleLetterNames) {
        const QString source = AddTrailingSlash(ResourcesDir) + name;
        // A sample letter missing beside the program is a failed copy, not a copy of nothing.
        // by name (user-named): the sample letters beside the program, copied into the template folder the user chose
        copied = QFileInfo::exists(source) && CopyFileForceDir(source, AddTrailingSlash(folder) + name) && copied;
    }
    // The success message names the files literally, so a change to SampleLetterNames has to be
    // carried over to this text.
    if (copied)
        ShowMsg(QStringLiteral("Die Dateien Privatbrief.ott und Privatbrief_2.ott wurden kopiert nach: \n\n") + AddTrailingSlash(folder));
    else
        ShowMsg(QStringLiteral("Eine oder mehrere Dateien konnten nicht kopiert werden."));
}
