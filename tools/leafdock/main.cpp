// leafdock FOLDER [TOPIC]: the help viewer of Quillmap. Shows the page TOPIC of the help folder
// (the contents when no topic is given or it has no page).
#include "leafdock.h"
#include "tw_sessionbus.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>

int main(int argc, char *argv[])
{
    StayOffAbsentSessionBus();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("leafdock"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quillmap Hilfe"));
    const QStringList args = QApplication::arguments();
    const QString folder = args.value(1);
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        QMessageBox::warning(nullptr, QStringLiteral("Quillmap Hilfe"),
                             QStringLiteral("Der Hilfeordner ") + folder + QStringLiteral(" ist nicht vorhanden."));
        return 1;
    }
    TLeafdockWindow w(folder);
    w.ShowTopic(args.value(2, QStringLiteral("index.htm")));
    w.show();
    return QApplication::exec();
}
