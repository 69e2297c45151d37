// leafdock FOLDER [TOPIC]: the help viewer of Quillmap. Shows the page TOPIC of the help folder
// (the contents when no topic is given or it has no page).
// leafdock FOLDER --text FILE: shows the plain text file FILE (readme, installation log).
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
    const bool textFile = args.value(2) == QLatin1String("--text") && args.size() > 3;
    // by name (system): the help folder beside the program, which the program names on the viewer's command line
    if (!textFile && (folder.isEmpty() || !QFileInfo(folder).isDir())) {
        QMessageBox::warning(nullptr, QStringLiteral("Quillmap Hilfe"),
                             QStringLiteral("Der Hilfeordner ") + folder + QStringLiteral(" ist nicht vorhanden."));
        return 1;
    }
    TLeafdockWindow w(folder);
    if (textFile)
        // by name (system): the text file the program names on the viewer's command line: its readme or log beside it
        w.ShowTextFile(args.value(3));
    else
        w.ShowTopic(args.value(2, QStringLiteral("index.htm")));
    w.show();
    return QApplication::exec();
}
