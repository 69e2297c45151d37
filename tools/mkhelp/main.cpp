// mkhelp SOURCE_DIR TARGET_DIR: turns every help source "<Thema>.txt" into the page "<Thema>.htm".
//
// A source is plain text: the first line "# Title"; paragraphs separated by blank lines; lines
// beginning with "- " are list items; "## " starts a subheading; [[Thema.htm|Text]] links to
// another page, [[https://...|Text]] to a web page. Everything else is text and is escaped.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

#include <cstdio>

namespace {

QString Inline(const QString &Text)
{
    static const QRegularExpression link(QStringLiteral("\\[\\[([^|\\]]+)\\|([^\\]]+)\\]\\]"));
    QString out;
    qsizetype pos = 0;
    auto it = link.globalMatch(Text);
    while (it.hasNext()) {
        const auto m = it.next();
        out += Text.mid(pos, m.capturedStart() - pos).toHtmlEscaped();
        out += QStringLiteral("<a href=\"") + m.captured(1).toHtmlEscaped() + QStringLiteral("\">") +
               m.captured(2).toHtmlEscaped() + QStringLiteral("</a>");
        pos = m.capturedEnd();
    }
    out += Text.mid(pos).toHtmlEscaped();
    return out;
}

QString Page(const QString &Source, bool IsIndex)
{
    QStringList lines = Source.split(QLatin1Char('\n'));
    for (QString &l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    QString title = lines.isEmpty() ? QString() : lines.takeFirst();
    if (title.startsWith(QLatin1String("# ")))
        title = title.mid(2);
    QString body;
    QStringList para;
    bool inList = false;
    auto flush = [&] {
        if (!para.isEmpty())
            body += QStringLiteral("<p>") + Inline(para.join(QLatin1Char(' '))) + QStringLiteral("</p>\n");
        para.clear();
        if (inList)
            body += QStringLiteral("</ul>\n");
        inList = false;
    };
    for (const QString &l : lines) {
        if (l.trimmed().isEmpty()) {
            flush();
        } else if (l.startsWith(QLatin1String("## "))) {
            flush();
            body += QStringLiteral("<h2>") + Inline(l.mid(3)) + QStringLiteral("</h2>\n");
        } else if (l.startsWith(QLatin1String("- "))) {
            if (!para.isEmpty()) {
                body += QStringLiteral("<p>") + Inline(para.join(QLatin1Char(' '))) + QStringLiteral("</p>\n");
                para.clear();
            }
            if (!inList)
                body += QStringLiteral("<ul>\n");
            inList = true;
            body += QStringLiteral("<li>") + Inline(l.mid(2)) + QStringLiteral("</li>\n");
        } else {
            para << l.trimmed();
        }
    }
    flush();
    QString html = QStringLiteral("<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n<title>") +
                   title.toHtmlEscaped() + QStringLiteral("</title>\n</head>\n<body>\n<h1>") + title.toHtmlEscaped() +
                   QStringLiteral("</h1>\n") + body;
    if (!IsIndex)
        html += QStringLiteral("<hr>\n<p><a href=\"index.htm\">Inhalt</a></p>\n");
    html += QStringLiteral("</body>\n</html>\n");
    return html;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "Aufruf: mkhelp QUELLORDNER ZIELORDNER\n");
        return 2;
    }
    const QDir source(args.at(1));
    const QString target = args.at(2);
    // by name (not reached): the build's generator of the help pages: it reads the sources in the tree and writes into
    //   the build tree
    if (!QDir().mkpath(target)) {
        std::fprintf(stderr, "Der Ordner %s kann nicht angelegt werden.\n", qPrintable(target));
        return 1;
    }
    // by name (not reached): as above
    const QStringList sources = source.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name);
    for (const QString &name : sources) {
        // by name (not reached): as above
        QFile in(source.filePath(name));
        if (!in.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "%s kann nicht gelesen werden.\n", qPrintable(in.fileName()));
            return 1;
        }
        const QString topic = name.left(name.size() - 4) + QStringLiteral(".htm");
        // by name (not reached): as above
        QFile out(target + QLatin1Char('/') + topic);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            out.write(Page(QString::fromUtf8(in.readAll()), topic == QLatin1String("index.htm")).toUtf8()) < 0) {
            std::fprintf(stderr, "%s kann nicht geschrieben werden.\n", qPrintable(out.fileName()));
            return 1;
        }
    }
    return 0;
}
