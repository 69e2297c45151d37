// The acts by name that remain in storage/, data/session/ and foundation/core/ are the ones listed
// in foundation/core/acts_by_name.txt, each with why no colleague can reach it. The scanner reads
// those folders' sources as text, finds every act on a file or folder given by its name (an open,
// a change, a listing, a look) and the function it is in, and holds them to the list: a new act by
// name fails here until it is listed or goes through the held folder, and a line of the list that
// no longer matches the code fails too, so the list stays true.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <vector>

#ifndef QLM_SOURCE_DIR
#error "QLM_SOURCE_DIR must name the source tree"
#endif

namespace {

// One act by name found in the code.
struct TAct {
    QString Function;
    QString Kind; // open, change, list, look
    int Line = 0;
    QString What; // the call as written, for the message
};

// ------------------------------------------------------------------ the text the scanner reads

// The source with comments, string and character literals and preprocessor lines blanked out
// (newlines kept, so offsets and line numbers stay those of the file).
QString CodeOnly(const QString &Src)
{
    QString s = Src;
    const int n = s.size();
    auto blank = [&](int From, int To) {
        for (int k = From; k < To && k < n; ++k)
            if (s[k] != QLatin1Char('\n'))
                s[k] = QLatin1Char(' ');
    };
    // A quote inside a number (1'000, 0xFF'FF) separates digits; it opens no literal.
    auto inNumber = [&](int Quote) {
        int w = Quote;
        while (w > 0 && (s[w - 1].isLetterOrNumber() || s[w - 1] == QLatin1Char('_')))
            --w;
        return w < Quote && s[w].isDigit();
    };
    bool lineStart = true;
    for (int i = 0; i < n;) {
        const QChar c = s[i];
        const QChar next = i + 1 < n ? s[i + 1] : QChar();
        if (lineStart && c == QLatin1Char('#')) {
            int e = i;
            while (e < n && !(s[e] == QLatin1Char('\n') && (e == 0 || s[e - 1] != QLatin1Char('\\'))))
                ++e;
            blank(i, e);
            i = e;
            continue;
        }
        if (c == QLatin1Char('\n'))
            lineStart = true;
        else if (!c.isSpace())
            lineStart = false;
        if (c == QLatin1Char('/') && next == QLatin1Char('/')) {
            int e = s.indexOf(QLatin1Char('\n'), i);
            e = e < 0 ? n : e;
            blank(i, e);
            i = e;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            int e = s.indexOf(QLatin1String("*/"), i + 2);
            e = e < 0 ? n : e + 2;
            blank(i, e);
            i = e;
        } else if (c == QLatin1Char('R') && next == QLatin1Char('"') && (i == 0 || !(s[i - 1].isLetterOrNumber() || s[i - 1] == QLatin1Char('_')))) {
            const int open = s.indexOf(QLatin1Char('('), i + 2);
            const QString delim = QLatin1Char(')') + s.mid(i + 2, open - i - 2) + QLatin1Char('"');
            int e = open < 0 ? -1 : s.indexOf(delim, open);
            e = e < 0 ? n : e + delim.size();
            blank(i, e);
            i = e;
        } else if (c == QLatin1Char('"') ||
                   (c == QLatin1Char('\'') && !inNumber(i))) {
            int e = i + 1;
            while (e < n && s[e] != c && s[e] != QLatin1Char('\n'))
                e += s[e] == QLatin1Char('\\') ? 2 : 1;
            blank(i + 1, e); // the quotes stay, so an argument that is a literal is still one
            i = e + 1;
        } else {
            ++i;
        }
    }
    return s;
}

int LineAt(const QString &Text, int Pos)
{
    return int(QStringView(Text).left(Pos).count(QLatin1Char('\n'))) + 1;
}

// The end of the bracket group opened at Open (one past its closing bracket), or -1.
int GroupEnd(const QString &Code, int Open)
{
    int depth = 0;
    for (int i = Open; i < Code.size(); ++i) {
        const QChar c = Code[i];
        if (c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{'))
            ++depth;
        else if ((c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}')) && --depth == 0)
            return i + 1;
    }
    return -1;
}

// The arguments of the call whose "(" stands at Open, split at the commas of its own level.
QStringList ArgumentsAt(const QString &Code, int Open)
{
    const int end = GroupEnd(Code, Open);
    if (end < 0)
        return {};
    QStringList args;
    int depth = 0, start = Open + 1;
    for (int i = Open + 1; i < end - 1; ++i) {
        const QChar c = Code[i];
        if (c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{'))
            ++depth;
        else if (c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}'))
            --depth;
        else if (c == QLatin1Char(',') && depth == 0) {
            args << Code.mid(start, i - start).trimmed();
            start = i + 1;
        }
    }
    const QString last = Code.mid(start, end - 1 - start).trimmed();
    if (!last.isEmpty() || !args.isEmpty())
        args << last;
    return args;
}

// ------------------------------------------------------------------ the functions of a file

struct TFunction {
    QString Name;
    int Begin = 0, End = 0; // from the end of the parameter list to the body's closing brace
};

// The name a definition's head gives: the (qualified) name before its parameter list, or the
// variable a lambda or table at file level is assigned to.
QString NameOfHead(const QString &Head)
{
    const int paren = Head.indexOf(QLatin1Char('('));
    const int assign = Head.indexOf(QRegularExpression(QStringLiteral("[^=!<>]=[^=]")));
    QString before = Head.left(assign >= 0 && (paren < 0 || assign < paren) ? assign + 1 : paren).trimmed();
    static const QRegularExpression name(QStringLiteral("((?:\\w+::)*(?:operator\\s*\\S+|~?\\w+))\\s*(?:\\[[^\\]]*\\])?\\s*$"));
    const auto m = name.match(before);
    return m.hasMatch() ? m.captured(1).remove(QRegularExpression(QStringLiteral("\\s"))) : QStringLiteral("(file scope)");
}

// The function bodies of a file (functions start at the file's level, in a namespace or in a
// class body; lambdas and local classes belong to the function they are in).
std::vector<TFunction> FunctionsOf(const QString &Code)
{
    enum TScope { Transparent, Function, Block, MemberInit };
    struct TOpen {
        TScope Scope;
        int Index = -1; // into the result for Function
        QString Class;  // a class body's name: its member functions are named Class::member
    };
    std::vector<TFunction> found;
    std::vector<TOpen> stack;
    static const QRegularExpression scopeHead(QStringLiteral("^\\s*(namespace\\b|extern\\b)|\\b(class|struct|union)\\s+(?:\\[\\[[^\\]]*\\]\\]\\s*)?(\\w*)"));
    static const QRegularExpression bodyAfterParams(QStringLiteral("^\\s*(const|noexcept|override|final|mutable|volatile|&|&&|->[^{]*|\\s)*$"));
    int headStart = 0, paren = 0;
    for (int i = 0; i < Code.size(); ++i) {
        const QChar c = Code[i];
        const bool atLevel = stack.empty() || stack.back().Scope == Transparent;
        if (c == QLatin1Char('('))
            ++paren;
        else if (c == QLatin1Char(')'))
            --paren;
        else if (atLevel && paren == 0 && c == QLatin1Char(';'))
            headStart = i + 1;
        else if (c == QLatin1Char('{')) {
            if (!atLevel || paren != 0) {
                stack.push_back({Block});
                continue;
            }
            const QString head = Code.mid(headStart, i - headStart);
            const int p = head.indexOf(QLatin1Char('('));
            if (p < 0) {
                const auto m = scopeHead.match(head);
                stack.push_back({m.hasMatch() ? Transparent : Block, -1, m.captured(3)});
                continue;
            }
            const int pe = GroupEnd(head, p);
            const QString after = pe < 0 ? QString() : head.mid(pe);
            const QString tail = after.trimmed();
            if (!bodyAfterParams.match(after).hasMatch() && tail.contains(QLatin1Char(':')) &&
                (tail.back().isLetterOrNumber() || tail.back() == QLatin1Char('_') || tail.back() == QLatin1Char('>'))) {
                stack.push_back({MemberInit}); // a brace in a constructor's initializer list
                continue;
            }
            // A constructor's initializer list belongs to it: the scan starts after the parameters.
            QString name = NameOfHead(head);
            for (auto o = stack.rbegin(); o != stack.rend(); ++o)
                if (!o->Class.isEmpty() && !name.startsWith(o->Class + QStringLiteral("::")))
                    name = o->Class + QStringLiteral("::") + name;
            found.push_back({name, pe < 0 ? i : headStart + pe, i});
            stack.push_back({Function, int(found.size()) - 1, QString()});
        } else if (c == QLatin1Char('}') && !stack.empty()) {
            const TOpen closed = stack.back();
            stack.pop_back();
            if (closed.Scope == Function)
                found[size_t(closed.Index)].End = i + 1;
            if (closed.Scope != MemberInit && (stack.empty() || stack.back().Scope == Transparent))
                headStart = i + 1;
        }
    }
    return found;
}

// ------------------------------------------------------------------ what counts as an act

// Calls of the C library and the kernel with a path. Name, kind, the least number of arguments
// (so a method of the same name with fewer, such as a device's open(mode), is not taken).
struct TCall {
    const char *Name;
    const char *Kind;
    int MinArgs;
};
const TCall PathCalls[] = {
    {"open", "open", 2},     {"open64", "open", 2},   {"creat", "open", 2},     {"fopen", "open", 2},
    {"opendir", "list", 1},  {"scandir", "list", 2},  {"unlink", "change", 1},  {"remove", "change", 1},
    {"rename", "change", 2}, {"mkdir", "change", 2},  {"rmdir", "change", 1},   {"chmod", "change", 2},
    {"chown", "change", 3},  {"lchown", "change", 3}, {"truncate", "change", 2}, {"link", "change", 2},
    {"symlink", "change", 2}, {"utimes", "change", 2}, {"utime", "change", 2},  {"mkfifo", "change", 2},
    {"mknod", "change", 3},  {"mkstemp", "open", 1},  {"mkostemp", "open", 2},  {"stat", "look", 2},
    {"lstat", "look", 2},    {"access", "look", 2},   {"euidaccess", "look", 2}, {"realpath", "look", 2},
    {"readlink", "look", 3}, {"statfs", "look", 2},   {"statvfs", "look", 2},
};
// The same relative to a folder descriptor: an act by name only with AT_FDCWD.
const TCall AtCalls[] = {
    {"openat", "open", 3},    {"unlinkat", "change", 3}, {"renameat", "change", 4},  {"renameat2", "change", 5},
    {"mkdirat", "change", 3}, {"linkat", "change", 5},   {"symlinkat", "change", 3}, {"fchmodat", "change", 4},
    {"fchownat", "change", 5}, {"utimensat", "change", 4}, {"fstatat", "look", 4},  {"faccessat", "look", 4},
    {"readlinkat", "look", 4}, {"statx", "look", 5},
};
// The tree's own helpers that act on a name they are given (their own acts are listed where they
// are defined; each call is listed where it is made).
const TCall HelperCalls[] = {
    {"ReadSideFile", "open", 3},
    {"OpenNamedRegularFile", "open", 3},
    {"FirstBytesOfFile", "open", 2},
    {"IniReadStringFrom", "open", 4},
    {"IniWriteStringTo", "open", 4},
    {"DetectFileEncoding", "open", 1},
    {"CopyFileForceDir", "change", 2},
    {"ForcePrivateFolder", "change", 1},
    {"NarrowOwnFolder", "change", 1},
    {"RemoveStaleSafeFileTemporaries", "change", 1},
    {"RemoveStaleSafeFileTemporariesIn", "change", 1},
    {"RemoveStaleWorkFiles", "change", 1},
    {"OwnFileStateOf", "look", 1},
    {"FileIdentityOf", "look", 1},
    {"GetFileDateTime", "look", 1},
    {"FileAgeOrNow", "look", 1},
    {"GetSizeOfFile", "look", 1},
    {"GetUniqueFileName", "look", 1},
    {"GetUniqueFileNameFrom", "look", 2},
    {"CanKeepGroupOf", "look", 2},
};
// Members that read or write the file they are given by name.
const char *const NamedFileMembers[] = {"LoadFromFile", "LoadFromSideFile", "SaveToFile", "SaveToOwnFile", "setFileName"};
// What a QFileInfo answers from the disk (the rest is taken from the name alone).
const QStringList FileInfoLooks = {
    "exists",     "isFile",       "isDir",      "isSymLink",  "isSymbolicLink",     "isReadable", "isWritable",
    "isExecutable", "isHidden",   "size",       "lastModified", "lastRead",         "birthTime",  "metadataChangeTime",
    "fileTime",   "permissions",  "permission", "owner",      "ownerId",            "group",      "groupId",
    "canonicalFilePath", "canonicalPath", "symLinkTarget", "readSymLink", "isJunction", "isShortcut", "isAlias",
};
QString DirMemberKind(const QString &Member)
{
    if (Member == QLatin1String("exists"))
        return QStringLiteral("look");
    if (Member == QLatin1String("entryList") || Member == QLatin1String("entryInfoList"))
        return QStringLiteral("list");
    static const QStringList changes = {"mkdir", "mkpath", "rmdir", "rmpath", "remove", "rename", "removeRecursively"};
    return changes.contains(Member) ? QStringLiteral("change") : QString();
}

// Whether the name found at Pos is called as a free function: not a member (. or ->), not part of
// a longer name, and qualified at most by :: or std::.
bool FreeCallAt(const QString &Code, int Pos)
{
    if (Pos == 0)
        return true;
    const QChar before = Code[Pos - 1];
    if (before.isLetterOrNumber() || before == QLatin1Char('_') || before == QLatin1Char('.') || before == QLatin1Char('>'))
        return false;
    if (before != QLatin1Char(':'))
        return true;
    int q = Pos - 2;
    while (q >= 0 && Code[q] == QLatin1Char(':'))
        --q;
    int w = q;
    while (w >= 0 && (Code[w].isLetterOrNumber() || Code[w] == QLatin1Char('_')))
        --w;
    const QString qualifier = Code.mid(w + 1, q - w);
    return qualifier.isEmpty() || qualifier == QLatin1String("std");
}

// Every act by name in Code between Begin and End (a function body), attributed to Function.
void ActsInBody(const QString &Code, const TFunction &F, std::vector<TAct> &Acts)
{
    const QString body = Code.mid(F.Begin, F.End - F.Begin);
    auto add = [&](int PosInBody, const QString &Kind, const QString &What) {
        Acts.push_back({F.Name, Kind, LineAt(Code, F.Begin + PosInBody), What});
    };
    auto calls = [&](const QString &Name, auto &&Take) {
        const QRegularExpression re(QStringLiteral("\\b%1\\s*\\(").arg(QRegularExpression::escape(Name)));
        for (auto it = re.globalMatch(body); it.hasNext();) {
            const auto m = it.next();
            Take(m.capturedStart(), ArgumentsAt(body, m.capturedEnd() - 1));
        }
    };
    for (const TCall &c : PathCalls)
        calls(QLatin1String(c.Name), [&](int Pos, const QStringList &Args) {
            if (FreeCallAt(body, Pos) && Args.size() >= c.MinArgs)
                add(Pos, QLatin1String(c.Kind), QLatin1String(c.Name));
        });
    for (const TCall &c : AtCalls)
        calls(QLatin1String(c.Name), [&](int Pos, const QStringList &Args) {
            if (FreeCallAt(body, Pos) && Args.size() >= c.MinArgs && Args.join(QLatin1Char(',')).contains(QLatin1String("AT_FDCWD")))
                add(Pos, QLatin1String(c.Kind), QLatin1String(c.Name) + QStringLiteral("(AT_FDCWD)"));
        });
    for (const TCall &c : HelperCalls)
        calls(QLatin1String(c.Name), [&](int Pos, const QStringList &Args) {
            if (FreeCallAt(body, Pos) && Args.size() >= c.MinArgs)
                add(Pos, QLatin1String(c.Kind), QLatin1String(c.Name));
        });
    // The work file beside a target named by its path (the form with a held folder has three
    // arguments), the replace by the work file's name (the held form takes a TWorkFileHold).
    calls(QStringLiteral("CreateWorkFile"), [&](int Pos, const QStringList &Args) {
        if (FreeCallAt(body, Pos) && Args.size() == 2)
            add(Pos, QStringLiteral("open"), QStringLiteral("CreateWorkFile"));
    });
    calls(QStringLiteral("ReplaceFileKeepMode"), [&](int Pos, const QStringList &Args) {
        if (FreeCallAt(body, Pos) && Args.size() >= 2 && !Args[0].contains(QLatin1String("hold"), Qt::CaseInsensitive))
            add(Pos, QStringLiteral("change"), QStringLiteral("ReplaceFileKeepMode"));
    });
    calls(QStringLiteral("TExclusiveDBFileStream::CreateNew"), [&](int Pos, const QStringList &) {
        add(Pos, QStringLiteral("open"), QStringLiteral("TExclusiveDBFileStream::CreateNew"));
    });
    for (const char *member : NamedFileMembers) {
        const QRegularExpression re(QStringLiteral("(\\.|->)\\s*%1\\s*\\(").arg(QLatin1String(member)));
        for (auto it = re.globalMatch(body); it.hasNext();)
            add(it.next().capturedStart(), QStringLiteral("open"), QLatin1String(member));
    }
    // QFile and QFile's static steps.
    static const QRegularExpression fileStatic(QStringLiteral("\\b(?:QFile|QFileInfo)::(remove|rename|copy|link|setPermissions|resize|moveToTrash|exists|permissions|symLinkTarget)\\s*\\("));
    for (auto it = fileStatic.globalMatch(body); it.hasNext();) {
        const auto m = it.next();
        const QString op = m.captured(1);
        const bool look = op == QLatin1String("exists") || op == QLatin1String("permissions") || op == QLatin1String("symLinkTarget");
        add(m.capturedStart(), look ? QStringLiteral("look") : QStringLiteral("change"), m.captured(0).chopped(1).trimmed());
    }
    // A file object made with a name (a QFile made without one and opened on a descriptor is none).
    static const QRegularExpression namedFile(QStringLiteral(
        "\\b(QFile|QSaveFile|QTemporaryFile|TSafeFile|TIniFile|std::ifstream|std::ofstream|std::fstream)\\s+\\w+\\s*([({])|"
        "\\b(?:make_unique|make_shared)\\s*<\\s*(QFile|QSaveFile|QTemporaryFile|TSafeFile|TIniFile)\\s*>\\s*(\\()|"
        "\\bnew\\s+(QFile|QSaveFile|QTemporaryFile|TSafeFile|TIniFile)\\s*(\\()"));
    for (auto it = namedFile.globalMatch(body); it.hasNext();) {
        const auto m = it.next();
        const int g = m.capturedStart(2) >= 0 ? 2 : m.capturedStart(4) >= 0 ? 4 : 6;
        const QString type = m.captured(g - 1);
        const QStringList args = ArgumentsAt(body, m.capturedStart(g));
        // A safe file in a held folder takes the folder, the name and the kind.
        if (args.isEmpty() || (type == QLatin1String("TSafeFile") && args.size() >= 3))
            continue;
        // A QFile named for its messages and opened on a descriptor (open(fd, mode)) acts on none.
        static const QRegularExpression declared(QStringLiteral("\\s(\\w+)\\s*[({]$"));
        static const QRegularExpression assigned(QStringLiteral("(\\w+)\\s*=\\s*(?:std::)?$"));
        const QString var = g == 2 ? declared.match(m.captured(0)).captured(1)
                                   : assigned.match(body.left(m.capturedStart()).trimmed()).captured(1);
        bool onDescriptor = false;
        if (!var.isEmpty()) {
            const QRegularExpression opened(QStringLiteral("\\b%1\\s*(?:\\.|->)\\s*open\\s*\\(").arg(var));
            for (auto o = opened.globalMatch(body, m.capturedEnd()); o.hasNext();)
                onDescriptor = onDescriptor || ArgumentsAt(body, o.next().capturedEnd() - 1).size() >= 2;
        }
        if (onDescriptor)
            continue;
        add(m.capturedStart(), QStringLiteral("open"), type);
    }
    static const QRegularExpression tempFile(QStringLiteral("\\bQTemporaryFile\\s+\\w+\\s*;"));
    for (auto it = tempFile.globalMatch(body); it.hasNext();)
        add(it.next().capturedStart(), QStringLiteral("open"), QStringLiteral("QTemporaryFile"));
    static const QRegularExpression iterator(QStringLiteral("\\bQDirIterator\\s*\\w*\\s*\\("));
    for (auto it = iterator.globalMatch(body); it.hasNext();)
        add(it.next().capturedStart(), QStringLiteral("list"), QStringLiteral("QDirIterator"));
    // QDir and QFileInfo: made for a name (a variable or a temporary), acting through a member.
    static const QRegularExpression variable(QStringLiteral("\\b(QDir|QFileInfo)\\s+(\\w+)\\s*[({]"));
    for (auto it = variable.globalMatch(body); it.hasNext();) {
        const auto m = it.next();
        const QRegularExpression use(QStringLiteral("\\b%1\\s*\\.\\s*(\\w+)\\s*\\(").arg(m.captured(2)));
        bool looked = false;
        for (auto u = use.globalMatch(body, m.capturedEnd()); u.hasNext();) {
            const auto um = u.next();
            if (m.captured(1) == QLatin1String("QFileInfo")) {
                looked = looked || FileInfoLooks.contains(um.captured(1));
            } else if (const QString kind = DirMemberKind(um.captured(1)); !kind.isEmpty()) {
                add(um.capturedStart(), kind, QStringLiteral("QDir::") + um.captured(1));
            }
        }
        if (looked) // QFileInfo looks once and keeps what it saw
            add(m.capturedStart(), QStringLiteral("look"), QStringLiteral("QFileInfo"));
    }
    static const QRegularExpression temporary(QStringLiteral("(?<![\\w<:])(QDir|QFileInfo)\\s*\\("));
    for (auto it = temporary.globalMatch(body); it.hasNext();) {
        const auto m = it.next();
        const int end = GroupEnd(body, m.capturedEnd() - 1);
        static const QRegularExpression member(QStringLiteral("^\\s*\\.\\s*(\\w+)\\s*\\("));
        const auto mm = member.match(QStringView(body).mid(end < 0 ? body.size() : end));
        if (!mm.hasMatch())
            continue;
        const QString kind = m.captured(1) == QLatin1String("QFileInfo")
                                 ? (FileInfoLooks.contains(mm.captured(1)) ? QStringLiteral("look") : QString())
                                 : DirMemberKind(mm.captured(1));
        if (!kind.isEmpty())
            add(m.capturedStart(), kind, m.captured(1) + QStringLiteral("::") + mm.captured(1));
    }
}

std::vector<TAct> ActsIn(const QString &Source)
{
    const QString code = CodeOnly(Source);
    std::vector<TAct> acts;
    for (const TFunction &f : FunctionsOf(code))
        ActsInBody(code, f, acts);
    return acts;
}

// ------------------------------------------------------------------ the list

struct TListed {
    QString File, Function, Kind;
    int Count = 0;
    int Line = 0; // in the list
};
using TKey = std::tuple<QString, QString, QString>; // file, function, kind

// Reads the list: "file | function | kind | count | reason", "#" starts a comment line.
std::vector<TListed> ReadList(const QString &Text, QStringList &Errors)
{
    std::vector<TListed> listed;
    const QStringList lines = Text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList parts = line.split(QLatin1Char('|'));
        bool ok = false;
        const int count = parts.size() >= 5 ? parts[3].trimmed().toInt(&ok) : 0;
        if (!ok || count <= 0 || parts[4].trimmed().isEmpty()) {
            Errors << QStringLiteral("list line %1 is not \"file | function | kind | count | reason\": %2").arg(i + 1).arg(line);
            continue;
        }
        listed.push_back({parts[0].trimmed(), parts[1].trimmed(), parts[2].trimmed(), count, i + 1});
    }
    return listed;
}

// Holds the acts found in each file (file name → its acts) to the list: one message for every
// act the list does not cover and for every line that says more than the code does.
QStringList Compare(const QMap<QString, std::vector<TAct>> &Found, const std::vector<TListed> &Listed)
{
    QStringList problems;
    QMap<TKey, int> allowed;
    for (const TListed &l : Listed) {
        const TKey key{l.File, l.Function, l.Kind};
        if (allowed.contains(key))
            problems << QStringLiteral("list line %1: %2 %3 %4 is listed twice").arg(l.Line).arg(l.File, l.Function, l.Kind);
        allowed[key] += l.Count;
    }
    QMap<TKey, std::vector<const TAct *>> actual;
    for (auto f = Found.cbegin(); f != Found.cend(); ++f)
        for (const TAct &a : f.value())
            actual[TKey{f.key(), a.Function, a.Kind}].push_back(&a);
    for (auto a = actual.cbegin(); a != actual.cend(); ++a) {
        const int listed = allowed.value(a.key(), 0);
        if (int(a.value().size()) <= listed)
            continue;
        QStringList where;
        for (const TAct *act : a.value())
            where << QStringLiteral("line %1 (%2)").arg(act->Line).arg(act->What);
        problems << QStringLiteral("%1, %2: %3 act(s) by name of kind \"%4\", %5 listed: %6")
                        .arg(std::get<0>(a.key()), std::get<1>(a.key()))
                        .arg(a.value().size())
                        .arg(std::get<2>(a.key()))
                        .arg(listed)
                        .arg(where.join(QStringLiteral(", ")));
    }
    for (const TListed &l : Listed) {
        const int seen = int(actual.value(TKey{l.File, l.Function, l.Kind}).size());
        if (seen < l.Count)
            problems << QStringLiteral("list line %1: %2, %3 lists %4 act(s) of kind \"%5\", the code has %6")
                            .arg(l.Line)
                            .arg(l.File, l.Function)
                            .arg(l.Count)
                            .arg(l.Kind)
                            .arg(seen);
    }
    return problems;
}

const char *const ScannedFolders[] = {"storage", "data/session", "foundation/core"};

QString ReadText(const QString &Path)
{
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QMap<QString, std::vector<TAct>> ActsOfTree()
{
    QMap<QString, std::vector<TAct>> found;
    const QDir root(QStringLiteral(QLM_SOURCE_DIR));
    for (const char *folder : ScannedFolders) {
        const QStringList files = QDir(root.filePath(QLatin1String(folder))).entryList({QStringLiteral("*.cpp")}, QDir::Files, QDir::Name);
        for (const QString &file : files) {
            const QString rel = QLatin1String(folder) + QLatin1Char('/') + file;
            found[rel] = ActsIn(ReadText(root.filePath(rel)));
        }
    }
    return found;
}

// ------------------------------------------------------------------ the tests

TEST(ActsByName, EveryActByNameInTheCoreIsListedWithItsReason)
{
    const QString listPath = QStringLiteral(QLM_SOURCE_DIR "/foundation/core/acts_by_name.txt");
    const QString listText = ReadText(listPath);
    ASSERT_FALSE(listText.isEmpty()) << listPath.toStdString();
    QStringList problems;
    const std::vector<TListed> listed = ReadList(listText, problems);
    const auto found = ActsOfTree();
    ASSERT_GE(found.size(), 40) << "the core's sources were not found under " QLM_SOURCE_DIR;
    problems << Compare(found, listed);
    if (qEnvironmentVariableIsSet("QLM_PRINT_ACTS_BY_NAME")) {
        // What the list would be without its reasons, for the one who brings it up to date.
        QMap<TKey, int> counts;
        for (auto f = found.cbegin(); f != found.cend(); ++f)
            for (const TAct &a : f.value()) {
                ++counts[TKey{f.key(), a.Function, a.Kind}];
                if (qEnvironmentVariable("QLM_PRINT_ACTS_BY_NAME") == QLatin1String("lines"))
                    printf("ACT %s:%d %s %s %s\n", qPrintable(f.key()), a.Line, qPrintable(a.Function), qPrintable(a.Kind), qPrintable(a.What));
            }
        for (auto c = counts.cbegin(); c != counts.cend(); ++c)
            printf("%s | %s | %s | %d |\n", qPrintable(std::get<0>(c.key())), qPrintable(std::get<1>(c.key())),
                   qPrintable(std::get<2>(c.key())), c.value());
    }
    EXPECT_TRUE(problems.isEmpty()) << "Acts by name in storage/, data/session/ and foundation/core/ that "
                                       "foundation/core/acts_by_name.txt does not hold (act through the held folder, "
                                       "or list the act with why no colleague can reach it):\n"
                                    << problems.join(QLatin1Char('\n')).toStdString();
}

// The scanner on small texts: what it takes as an act by name, what not, and the function it
// puts each act in.
TEST(ActsByName, ScannerFindsEachKindOfActAndItsFunction)
{
    struct TCase {
        const char *Code;
        std::vector<std::pair<const char *, const char *>> Acts; // function, kind
    };
    const TCase cases[] = {
        // POSIX by path, and the same relative to a held folder's descriptor (none).
        {"int F(const char *p)\n{\n    int fd = ::open(p, O_RDONLY);\n    ::unlink(p);\n    struct stat st;\n"
         "    lstat(p, &st);\n    ::openat(dirFd, p, O_RDONLY);\n    ::unlinkat(dirFd, p, 0);\n    return fd;\n}\n",
         {{"F", "open"}, {"F", "change"}, {"F", "look"}}},
        {"void G()\n{\n    ::renameat(AT_FDCWD, a, AT_FDCWD, b);\n    ::fstatat(AT_FDCWD, a, &st, 0);\n}\n",
         {{"G", "change"}, {"G", "look"}}},
        // Comments, strings and a device's open(mode) are no acts.
        {"void H()\n{\n    // ::unlink(p);\n    /* QFile::remove(p); */\n    Say(\"rename(a, b)\");\n"
         "    buffer.open(QIODevice::ReadOnly);\n    open(QIODevice::ReadOnly);\n    s.remove(0, 1);\n"
         "    if (c == u'{' || n == 1'000)\n        return;\n}\nvoid I()\n{\n    QFile::remove(p);\n}\n",
         {{"I", "change"}}},
        // Qt: a file made with a name, its statics, a QFile on a descriptor (none), QDir and QFileInfo.
        {"namespace {\nbool T::Save(const QString &n) const\n{\n    QFile f(n);\n    QFile g;\n    g.open(fd, QIODevice::ReadOnly);\n"
         "    auto h = std::make_unique<QFile>(n);\n    h->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);\n"
         "    QFile::remove(n);\n    if (QFileInfo::exists(n)) {\n    }\n    return QFileInfo(n).fileName().isEmpty();\n}\n}\n"
         "void U(const QString &d)\n{\n    const QDir dir(d);\n    dir.mkpath(x);\n    dir.filePath(x);\n"
         "    QDir(d).entryList();\n    const QFileInfo fi(d);\n    if (fi.isDir())\n        return;\n    QFileInfo(d).isFile();\n}\n",
         {{"T::Save", "open"}, {"T::Save", "change"}, {"T::Save", "look"}, {"U", "change"}, {"U", "list"}, {"U", "look"}, {"U", "look"}}},
        // The tree's helpers by name, and the held forms that are none.
        {"Ctor::Ctor(int a) : m_a{a}, m_b(::stat(p, &st) == 0)\n{\n    TSafeFile f(Name, TSafeTarget::ProgramOwn);\n    TSafeFile h(folder, part, TSafeTarget::ProgramOwn);\n"
         "    CopyFileForceDir(a, b);\n    auto w = CreateWorkFile(folder, t, n);\n    auto v = CreateWorkFile(t, n);\n"
         "    list.LoadFromFile(n);\n    auto x = [&] { OwnFileStateOf(n); };\n}\n",
         {{"Ctor::Ctor", "look"}, {"Ctor::Ctor", "open"}, {"Ctor::Ctor", "change"}, {"Ctor::Ctor", "open"}, {"Ctor::Ctor", "open"}, {"Ctor::Ctor", "look"}}},
        // A lambda held at file level is its own entry, named by its variable; a member defined in
        // its class body is named with its class.
        {"static const auto Drop = [](const QString &p) {\n    return QFile::remove(p);\n};\n"
         "class TKeep final : public QObject {\npublic:\n    static bool Of(const char *p) { return ::access(p, 0) == 0; }\n};\n"
         "enum class TKind { A, B };\n",
         {{"Drop", "change"}, {"TKeep::Of", "look"}}},
    };
    for (const TCase &c : cases) {
        const std::vector<TAct> acts = ActsIn(QString::fromUtf8(c.Code));
        QStringList got, want;
        for (const TAct &a : acts)
            got << a.Function + QLatin1Char(' ') + a.Kind;
        for (const auto &[function, kind] : c.Acts)
            want << QLatin1String(function) + QLatin1Char(' ') + QLatin1String(kind);
        got.sort();
        want.sort();
        EXPECT_EQ(got, want) << c.Code;
    }
}

// A new act by name fails until it is listed; a listed act that went away fails until its line
// goes; a function with its act listed passes.
TEST(ActsByName, UnlistedActAndStaleLineFail)
{
    const QString code = QStringLiteral("void Listed(const QString &n)\n{\n    QFile::remove(n);\n}\n"
                                        "void Unlisted(const QString &n)\n{\n    QFile f(n);\n    ::unlink(\"x\");\n    ::unlink(n);\n}\n");
    const QMap<QString, std::vector<TAct>> found{{QStringLiteral("data/session/x.cpp"), ActsIn(code)}};
    struct TCase {
        const char *List;
        QStringList Expected; // the start of each problem
    };
    const TCase cases[] = {
        {"data/session/x.cpp | Listed | change | 1 | the user's own\n"
         "data/session/x.cpp | Unlisted | open | 1 | a file the user chose\n"
         "data/session/x.cpp | Unlisted | change | 2 | a private temporary file\n",
         {}},
        {"data/session/x.cpp | Listed | change | 1 | the user's own\n",
         {"data/session/x.cpp, Unlisted: 2 act(s) by name of kind \"change\", 0 listed: line 8 (unlink), line 9 (unlink)",
          "data/session/x.cpp, Unlisted: 1 act(s) by name of kind \"open\", 0 listed: line 7 (QFile)"}},
        {"data/session/x.cpp | Listed | change | 1 | the user's own\n"
         "data/session/x.cpp | Unlisted | open | 1 | a file the user chose\n"
         "data/session/x.cpp | Unlisted | change | 1 | a private temporary file\n"
         "data/session/x.cpp | Gone | look | 1 | was here once\n",
         {"data/session/x.cpp, Unlisted: 2 act(s) by name of kind \"change\", 1 listed",
          "list line 4: data/session/x.cpp, Gone lists 1 act(s) of kind \"look\", the code has 0"}},
        {"data/session/x.cpp | Listed | change | 1 | the user's own\n"
         "data/session/x.cpp | Listed | change | 1 | twice\n"
         "data/session/x.cpp | Unlisted | open | one | a file the user chose\n",
         {"list line 3 is not", "list line 2: data/session/x.cpp Listed change is listed twice",
          "data/session/x.cpp, Unlisted: 2 act(s)", "data/session/x.cpp, Unlisted: 1 act(s)"}},
    };
    for (const TCase &c : cases) {
        QStringList problems;
        const std::vector<TListed> listed = ReadList(QString::fromUtf8(c.List), problems);
        problems << Compare(found, listed);
        ASSERT_EQ(problems.size(), c.Expected.size()) << c.List << problems.join(QLatin1Char('\n')).toStdString();
        for (const QString &e : c.Expected)
            EXPECT_TRUE(std::any_of(problems.begin(), problems.end(), [&](const QString &p) { return p.startsWith(e); }))
                << e.toStdString() << "\nin\n"
                << problems.join(QLatin1Char('\n')).toStdString();
    }
}

} // namespace
