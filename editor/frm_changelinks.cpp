/*
 * Lets the user point the links of addresses from one folder to another and, if wanted, move the
 * linked files along. The constructor builds the dialog and offers in both folder boxes the
 * folders that the picture and document links of the session's address list use now. The OK step
 * checks the target, leaves the work to RelinkAddresses, marks the address file as modified when a
 * field changed and reports the result. Changed links last only once the user saves the file,
 * while moved files stay moved either way.
 */
#include "frm_changelinks.h"

#include "adr_record.h"
#include "adr_session.h"
#include "frm_linkfiles.h"
#include "linkfields.h"
#include "linkrepair.h"
#include "session_hooks.h"
#include "tw_msgdlg.h"
#include "tw_winman.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <set>

namespace {

// Editable, so a folder that no link uses can be typed or chosen too. NoInsert keeps such text out
// of the drop-down list when Enter is pressed.
QComboBox *folderBox(QWidget *Parent, const char *Name)
{
    auto *b = new QComboBox(Parent);
    b->setObjectName(QString::fromUtf8(Name));
    b->setEditable(true);
    b->setInsertPolicy(QComboBox::NoInsert);
    b->setMinimumWidth(420);
    return b;
}

QPushButton *button(QWidget *Parent, const char *Name, const QString &Text)
{
    auto *b = new QPushButton(Text, Parent);
    b->setObjectName(QString::fromUtf8(Name));
    return b;
}

} // namespace

Tf_ChangeLinks::Tf_ChangeLinks(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("f_ChangeLinks"));
    setWindowTitle(QStringLiteral("Verknüpfungsziele ändern"));
    auto *grid = new QGridLayout(this);
    edQuelle = folderBox(this, "edQuelle");
    edZiel = folderBox(this, "edZiel");
    Button3 = button(this, "Button3", QStringLiteral("Suchen..."));
    Button1 = button(this, "Button1", QStringLiteral("Suchen..."));
    cbScope = new QComboBox(this);
    cbScope->setObjectName(QStringLiteral("cbScope"));
    cbScope->addItems({QStringLiteral("Alle Einträge"), QStringLiteral("Nur die markierten Einträge")});
    cbMoveFiles = new QCheckBox(QStringLiteral("Existierende-Dateien zum neuen Zielverzeichnis verschieben"), this);
    cbMoveFiles->setObjectName(QStringLiteral("cbMoveFiles"));
    cbMoveFiles->setChecked(true);
    bnOK = button(this, "bnOK", QStringLiteral("OK"));
    bnOK->setDefault(true);
    bnCancel = button(this, "bnCancel", QStringLiteral("Abbrechen"));

    grid->addWidget(new QLabel(QStringLiteral("Geben Sie hier das bisherige Verzeichnis an (Quelle):"), this), 0, 0, 1, 2);
    grid->addWidget(edQuelle, 1, 0);
    grid->addWidget(Button3, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Geben Sie hier das neue Verzeichnis an (Ziel):"), this), 2, 0, 1, 2);
    grid->addWidget(edZiel, 3, 0);
    grid->addWidget(Button1, 3, 1);
    auto *scopeRow = new QHBoxLayout;
    scopeRow->addWidget(new QLabel(QStringLiteral("Umfang"), this));
    scopeRow->addWidget(cbScope, 1);
    grid->addLayout(scopeRow, 4, 0, 1, 2);
    grid->addWidget(cbMoveFiles, 5, 0, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(bnOK);
    buttons->addWidget(bnCancel);
    grid->addLayout(buttons, 6, 0, 1, 2);

    // Every folder that a link of any address points into, sorted.
    std::set<QString, bool (*)(const QString &, const QString &)> folders(
        [](const QString &a, const QString &b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
    // The set compares without regard to letter case: of "C:\Bilder" and "c:\bilder" only the
    // spelling met first is offered.
    const TAdrList &list = Session().AdrList;
    for (int i = 0; i < list.Count(); ++i)
        for (const QString &field : {list[i]->PicturePath.value(), list[i]->DocFiles.value()})
            for (const QString &item : SplitLinkItems(field)) {
                const QString folder = LinkFolderOf(LinkItemPath(item));
                // A link without a folder part has nothing to offer as source or target.
                if (!folder.isEmpty())
                    folders.insert(folder);
            }
    for (const QString &f : folders) {
        edQuelle->addItem(f);
        edZiel->addItem(f);
    }
    // Adding items to an empty combo box makes its first item current. Without this reset both
    // boxes would open with the first folder already entered as source and target.
    edQuelle->setCurrentIndex(-1);
    edZiel->setCurrentIndex(-1);

    connect(Button3, &QPushButton::clicked, this, [this] {
        const QString f = ChooseLinkFolder(this, QStringLiteral("Bitte wählen Sie ein Verzeichnis"));
        // An empty answer leaves the text in the box as it was.
        if (!f.isEmpty())
            edQuelle->setCurrentText(f);
    });
    connect(Button1, &QPushButton::clicked, this, [this] {
        const QString f = ChooseLinkFolder(this, QStringLiteral("Bitte wählen Sie ein Verzeichnis"));
        if (!f.isEmpty())
            edZiel->setCurrentText(f);
    });
    connect(bnOK, &QPushButton::clicked, this, &Tf_ChangeLinks::bnOKClick);
    connect(bnCancel, &QPushButton::clicked, this, &QDialog::reject);
    WinMan.InitRescale(this);
}

Tf_ChangeLinks::~Tf_ChangeLinks()
{
    // Counterpart of WinMan.InitRescale at the end of the constructor.
    WinMan.RemoveFrm(this);
}

// Only the target must be an existing folder; otherwise the dialog stays open with its entries.
// The source is passed on as typed, so it may name a folder that is already gone. After the
// relinking the dialog closes as accepted, even when no field changed or some files could not be
// moved.
void Tf_ChangeLinks::bnOKClick()
{
    const QString source = edQuelle->currentText().trimmed();
    const QString target = edZiel->currentText().trimmed();
    // by name (user-named): the target folder the user typed in the dialog
    if (target.isEmpty() || !QFileInfo(target).isDir()) {
        ShowMsg(QStringLiteral("Das Zielverzeichnis existiert nicht!"));
        return;
    }
    // Limits how often the callback below lets the window repaint and react. If it is called after
    // 20, 40 and 60 ms, only the third call processes events, and the count starts again from
    // there.
    QElapsedTimer slice;
    slice.start();
    // Index 1 is the second item of cbScope, "Nur die markierten Einträge"; the order of the items
    // in the constructor must stay in step with this test.
    const TRelinkResult r = RelinkAddresses(Session().AdrList, cbScope->currentIndex() == 1, source, target, cbMoveFiles->isChecked(), [&] {
        if (slice.elapsed() >= 50) {
            QApplication::processEvents();
            slice.restart();
        }
    });
    // The flag is only ever set here: a run that changes nothing must not hide earlier unsaved
    // changes.
    if (r.ChangedFields > 0)
        Session().AdrFileModified = true;
    SessionUpdateStatusLine();
    QString msg = QStringLiteral("Es wurden ") + QString::number(r.ChangedFields) +
                  QStringLiteral(" Einträge geändert. Bitte speichern Sie Ihre Datei, um das Ergebnis auf Dauer zu behalten. Um das "
                                 "Ergebnis zu verwerfen (außer verschobene Dateien), beenden Sie das Programm unmittelbar ohne zu speichern.");
    if (!r.FailedMoves.isEmpty())
        msg += QStringLiteral("\r\rDiese Dateien konnten nicht verschoben werden, ihre Verknüpfungen bleiben unverändert:\r") +
               r.FailedMoves.join(QLatin1Char('\r'));
    ShowMsg(msg);
    accept();
}
