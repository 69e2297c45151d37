/*
 * Shows the fields of one mail template for editing and reports only whether OK or cancel ended
 * it. It reads and writes no template itself: the caller fills edVorlage, edSubject and mNote
 * before exec() and takes them back afterwards. The constructor builds controls, layout and
 * connections in that order.
 */
#include "fmailed.h"

#include "adr_record.h"
#include "tw_formparts.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"
#include "tw_winman.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using formparts::named;

Tf_MailEdit::Tf_MailEdit(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("f_MailEdit"));
    setWindowTitle(QStringLiteral("Mailvorlagen-Editor"));
    edVorlage = named(new QLineEdit(this), "edVorlage");
    edSubject = named(new QLineEdit(this), "edSubject");
    mNote = named(new QPlainTextEdit(this), "mNote");
    mNote->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    cbSheme = named(new QComboBox(this), "cbSheme");
    // The names come from one text separated by ";", and the chosen one is inserted exactly as
    // listed.
    cbSheme->addItems(AdrFieldNamesText.split(QLatin1Char(';')));
    // If the list has no "Anrede", findText gives -1 and no field is chosen at first.
    cbSheme->setCurrentIndex(cbSheme->findText(QStringLiteral("Anrede")));
    sbInsertField = named(new QToolButton(this), "sbInsertField");
    sbInsertField->setText(QStringLiteral("Feld einfügen"));
    sbInsertField->setToolTip(QStringLiteral("Feld in Muster einfügen |"));
    bnOK = named(new QPushButton(QStringLiteral("OK"), this), "bnOK");
    bnOK->setDefault(true);
    bnCancel = named(new QPushButton(QStringLiteral(" &Abbrechen"), this), "bnCancel");
    bnHelp = named(new QPushButton(QStringLiteral("&Hilfe"), this), "bnHelp");

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Name der Vorlage"), edVorlage);
    form->addRow(QStringLiteral("Betreff"), edSubject);
    auto *fieldRow = new QHBoxLayout;
    fieldRow->addWidget(cbSheme, 1);
    fieldRow->addWidget(sbInsertField);
    form->addRow(QString(), fieldRow);
    form->addRow(QStringLiteral("Text"), mNote);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(bnHelp);
    buttons->addStretch(1);
    buttons->addWidget(bnOK);
    buttons->addWidget(bnCancel);
    auto *col = new QVBoxLayout(this);
    col->addLayout(form, 1);
    col->addLayout(buttons);
    resize(520, 420);
    WinMan.InitRescale(this);

    // With "Anrede" chosen this inserts "<Anrede>" at the caret, in place of any selected text.
    // The focus returns to the text so that typing goes on behind the field.
    connect(sbInsertField, &QToolButton::clicked, this, [this] {
        mNote->insertPlainText(QLatin1Char('<') + cbSheme->currentText() + QLatin1Char('>'));
        mNote->setFocus();
    });
    // The input is not checked here, so an empty name also reaches the caller with mrOk.
    connect(bnOK, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(bnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    connect(bnHelp, &QPushButton::clicked, this, [] { OpenHelpTopic(QStringLiteral("Textvorlagen_e-Mails.htm")); });
}

// Counterpart of InitRescale in the constructor: the window manager must not keep a window that is
// gone.
Tf_MailEdit::~Tf_MailEdit()
{
    WinMan.RemoveFrm(this);
}
