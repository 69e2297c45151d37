#pragma once
// What the restore dialog "Adressdatei wiederherstellen" shows, for the journeys that come to it.
#include "frm_restore.h"

#include <QComboBox>
#include <QRadioButton>
#include <QString>
#include <QStringList>
#include <QTableWidget>

namespace journey {

struct RestoreShown {
    QString Name;       // the file to restore, as the name field shows it
    bool Other = false; // "Eine andere Adressdatei soll wiederhergestellt werden" is chosen
    QStringList Listed; // the copies listed, each as folder + "/" + file name, newest first
};

// What the dialog Modal shows; empty when Modal is no restore dialog.
inline RestoreShown RestoreDialogShows(QWidget *Modal)
{
    RestoreShown shown;
    auto *d = qobject_cast<Tf_Restore *>(Modal);
    if (!d)
        return shown;
    shown.Name = d->edName->currentText();
    shown.Other = d->rbOther->isChecked();
    for (int r = 0; r < d->sgFiles->rowCount(); ++r)
        shown.Listed << d->sgFiles->item(r, 3)->text() + QLatin1Char('/') + d->sgFiles->item(r, 2)->text();
    return shown;
}

} // namespace journey
