// Writes the sample address file from its text source with the program's own saving code:
//     mksample <source.txt> <target.qlmap>
// The program's folders point at a temporary home for the run, so no real settings are touched.
#include "adr_dataunit.h"
#include "startfile.h"
#include "tw_settings.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

namespace {

int fail(const QString &Text)
{
    std::fprintf(stderr, "mksample: %s\n", qPrintable(Text));
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return fail(QStringLiteral("Aufruf: mksample <Quelltext> <Zieldatei.qlmap>"));
    const QString source = args[1];
    const QString target = QFileInfo(args[2]).absoluteFilePath();

    // by name (not reached): the build's generator of the sample file: a home of its own in the temporary folder, made
    //   0700 by mkdtemp
    QTemporaryDir home;
    if (!home.isValid())
        return fail(QStringLiteral("kein temporäres Verzeichnis"));
    SetHomeDirOverride(home.path());
    InitSettingsUnit();
    InitDataUnit();

    QString error;
    if (!WriteSampleFile(source, target, error))
        return fail(error);
    DoneDataUnit();
    return 0;
}
