#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmap"));
    QMainWindow window;
    window.setObjectName(QStringLiteral("frm_Main"));
    window.setWindowTitle(QStringLiteral("Quillmap 10.15"));
    window.resize(1000, 700);
    window.show();
    return QApplication::exec();
}
