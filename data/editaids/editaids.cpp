#include "editaids.h"

#include "adr_dataunit.h"
#include "tw_tools.h"

#include <algorithm>

// ---------------------------------------------------------------- salutations
QString AnredeFromVornameIn(const TStringList &Names, const QString &Vorname)
{
    const QString name = Vorname.trimmed();
    if (name.isEmpty())
        return QString();
    // The list compares without regard to letter case; a sorted list answers by binary search.
    if (Names.IndexOf(QStringLiteral("W ") + name) >= 0)
        return QStringLiteral("Frau");
    if (Names.IndexOf(QStringLiteral("M ") + name) >= 0)
        return QStringLiteral("Herrn");
    return QString();
}

QString AnredeFromVorname(const QString &Vorname)
{
    return AnredeFromVornameIn(SettingsLists.VornamenList, Vorname);
}

std::optional<QString> SuggestedAnredeKopf(const TAdrList &List, const QString &Vorname, const QString &Name)
{
    if (!Vorname.isEmpty()) {
        const QString name = Vorname.trimmed();
        for (int i = 0; i < List.Count(); ++i) {
            const TAdresse *a = List[i];
            if (a->Vorname == name)
                return a->AnredeKopf;
        }
        return std::nullopt;
    }
    if (Name.contains(QLatin1String("GmbH")))
        return QStringLiteral("Firma");
    return std::nullopt;
}

QString SalutationFromZusatz(const QString &Zusatz, QString &TitlePrefix)
{
    QString z = Zusatz;
    if (!z.isEmpty()) {
        if (z.contains(QLatin1String("z.H.")))
            z.remove(QStringLiteral("z.H."));
        else if (z.contains(QLatin1String("zH.")))
            z.remove(QStringLiteral("zH."));
        else if (z.contains(QLatin1String("zH")))
            z.remove(QStringLiteral("zH"));
    }
    const bool female = z.contains(QLatin1String("Frau"));
    z.remove(QStringLiteral("Herrn"));
    z.remove(QStringLiteral("Frau"));
    if (z.contains(QLatin1String("Dr.")))
        TitlePrefix = QStringLiteral("Dr. ");
    if (z.contains(QLatin1String("Prof.")))
        TitlePrefix = QStringLiteral("Prof. ");
    z.remove(QStringLiteral("Dr."));
    z.remove(QStringLiteral("Prof."));
    z = z.trimmed();
    const QStringList parts = z.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() == 2)
        z = parts[1];
    z = z.trimmed();
    if (z == Zusatz)
        return QString();
    return (female ? QStringLiteral("Sehr geehrte Frau ") : QStringLiteral("Sehr geehrter Herr ")) + TitlePrefix + z;
}

TSalutationChoices SalutationChoices(const TSalutationInput &In)
{
    TSalutationChoices r;
    QString t;
    if (!In.Titel.isEmpty() && (In.Titel.contains(QLatin1String("Dr")) || In.Titel.contains(QLatin1String("Prof"))))
        t = In.Titel + QLatin1Char(' ');
    const QString &v = In.Vorname;
    const QString &n = In.Name;
    const bool privat = In.Kategorie == QLatin1String("Privat");
    QStringList &items = r.Items;
    if (!privat) {
        items << QStringLiteral("Sehr geehrte Damen und Herren") << QStringLiteral("Sehr geehrter Herr ") + t + n
              << QStringLiteral("Sehr geehrte Frau ") + t + n << QStringLiteral("Sehr geehrte Frau und Herr ") + n;
        if (!v.isEmpty())
            items << QStringLiteral("Hallo ") + v << QStringLiteral("Liebe ") + v << QStringLiteral("Lieber ") + v;
        items << QStringLiteral("Sehr geehrte Familie ") + v + QLatin1Char(' ') + n << QStringLiteral("Sehr geehrte Familie ") + n;
    } else {
        items << QStringLiteral("Hallo ") + v << QStringLiteral("Liebe ") + v << QStringLiteral("Lieber ") + v
              << QStringLiteral("Liebe Familie ") + v + QLatin1Char(' ') + n << QStringLiteral("Liebe Familie ") + n;
    }
    if (In.Anrede.isEmpty()) {
        const QString fromZusatz = SalutationFromZusatz(In.Zusatz, t);
        if (!fromZusatz.isEmpty()) {
            items << fromZusatz;
            r.Selected = int(items.size()) - 1;
        } else {
            const QString &h = In.AnredeKopf;
            const int last = int(items.size()) - 1;
            if (h.contains(QLatin1String("Herrn")))
                r.Selected = privat ? 2 : 1;
            else if (h == QLatin1String("Frau"))
                r.Selected = privat ? 1 : 2;
            else if (h == QLatin1String("Familie"))
                r.Selected = last;
            else
                r.Selected = 0;
        }
    }
    for (const QString &tmpl : In.Templates) {
        QString s = tmpl;
        s.replace(QStringLiteral("<Anrede>"), In.AnredeKopf);
        s.replace(QStringLiteral("<Name>"), In.Name);
        s.replace(QStringLiteral("<Name2>"), In.Name2);
        s.replace(QStringLiteral("<Name3>"), In.Name3);
        s.replace(QStringLiteral("<Zusatz>"), In.Zusatz);
        s.replace(QStringLiteral("<Vorname>"), In.Vorname);
        s.replace(QStringLiteral("<Titel>"), In.Titel);
        items << s;
    }
    return r;
}

// ---------------------------------------------------------------- e-mail
namespace {
QString mailLetters(QString s)
{
    s.replace(QStringLiteral("ö"), QStringLiteral("oe"));
    s.replace(QStringLiteral("ä"), QStringLiteral("ae"));
    s.replace(QStringLiteral("ü"), QStringLiteral("ue"));
    s.replace(QStringLiteral("ß"), QStringLiteral("ss"));
    s.remove(QLatin1Char(' '));
    return s;
}

void addMailSuggestion(QStringList &Items, QString S, const QString &Name)
{
    S = mailLetters(S);
    if (S.startsWith(QLatin1Char('.')))
        S.remove(0, 1);
    if (S.startsWith(QLatin1Char('-')))
        S.remove(0, 1);
    if (S == QLatin1String("info") || S == QLatin1String("post"))
        S = mailLetters(S + QLatin1Char('@') + Name + QStringLiteral(".de"));
    else
        S += QLatin1Char('@');
    S.replace(QStringLiteral(".@"), QStringLiteral("@"));
    for (const QString &i : Items)
        if (i.compare(S, Qt::CaseInsensitive) == 0)
            return;
    Items << S;
}
} // namespace

QStringList MailSuggestions(const QString &Vorname, const QString &Name, bool Lowercase)
{
    const QString &v = Vorname;
    const QString &n = Name;
    const QString i = v.left(1);
    const QString j = n.left(1);
    const QString b = v.isEmpty() ? QString() : v + QLatin1Char('.');
    auto noDots = [](QString s) { return s.remove(QLatin1Char('.')); };
    QStringList parts;
    if (!v.isEmpty())
        parts << n + QLatin1Char('.') + i << i + n;
    parts << b + n << noDots(b + n) << i + QLatin1Char('.') + n << i + n << i + QLatin1Char('.') + j << i + j << n
          << noDots(b + QLatin1Char('-') + n) << noDots(b + QLatin1Char('_') + n) << n + QLatin1Char('.') + v
          << QStringLiteral("info") << QStringLiteral("post");
    QStringList items;
    for (const QString &p : parts)
        addMailSuggestion(items, p, Name);
    std::sort(items.begin(), items.end(), [](const QString &a, const QString &b2) { return a.compare(b2, Qt::CaseInsensitive) < 0; });
    if (Lowercase)
        for (QString &s : items)
            s = s.toLower();
    return items;
}

QString MailDomainOf(const QString &Address)
{
    const qsizetype at = Address.indexOf(QLatin1Char('@'));
    return at < 0 ? QString() : LowerCaseASCII(Address.mid(at + 1));
}

std::optional<TTextEditState> CompleteMailDomain(const QString &Text, int Caret, const TStringList &Domains, bool Armed)
{
    const qsizetype at = Text.indexOf(QLatin1Char('@'));
    if (at < 0 || !Armed)
        return std::nullopt;
    const int a = int(at) + 1; // position of the "@", counted from 1
    // Only what stands between the "@" and the caret was typed; the rest may be an earlier
    // completion that typing goes on over.
    if (Caret <= a)
        return std::nullopt;
    const QString typed = LowerCaseASCII(Text.mid(a, Caret - a));
    if (typed.isEmpty())
        return std::nullopt;
    for (int i = 0; i < Domains.Count(); ++i) {
        const QString &d = Domains[i];
        if (!d.startsWith(typed))
            continue;
        TTextEditState s;
        s.Text = Text.left(a) + d;
        s.Caret = Caret;
        s.SelStart = Caret;
        s.SelLength = std::max(0, int(s.Text.size()) - Caret);
        return s;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- town from postcode
TPostcodeLists ProgramPostcodeLists()
{
    return {&SettingsLists.PlzListD, &SettingsLists.PlzListA, &SettingsLists.PlzListB, &SettingsLists.PlzListCH};
}

namespace {
QStringList townsIn(const TStringList *List, const QString &Plz, int CodeLength)
{
    QStringList towns;
    if (!List)
        return towns;
    for (int i = 0; i < List->Count(); ++i) {
        const QString &line = (*List)[i];
        if (QStringView(line).left(CodeLength) == Plz && line.size() > CodeLength)
            towns << line.mid(CodeLength + 1, 255 - CodeLength).trimmed();
    }
    return towns;
}
} // namespace

QStringList TownsForPostcode(const QString &Land, const QString &Plz, const TPostcodeLists &Lists, const TMyStrList &View,
                             const TAdrList &Adrs)
{
    if (Plz.isEmpty())
        return {};
    const QString land = Land.toUpper();
    QStringList towns;
    if (land == QLatin1String("D") || Plz.size() == 5)
        towns = townsIn(Lists.D, Plz, 5);
    if (towns.isEmpty() && land == QLatin1String("A"))
        towns = townsIn(Lists.A, Plz, 4);
    if (towns.isEmpty() && land == QLatin1String("B"))
        towns = townsIn(Lists.B, Plz, 4);
    if (towns.isEmpty() && land == QLatin1String("CH"))
        towns = townsIn(Lists.CH, Plz, 4);
    if (!towns.isEmpty())
        return towns;
    for (int i = 0; i < View.Count(); ++i) {
        const int idx = View.Objects(i);
        if (idx < 0 || idx >= Adrs.Count())
            continue;
        const TAdresse *a = Adrs[idx];
        if (a->Plz.size() == 5 && a->Plz == Plz && !a->Ort.isEmpty())
            return {a->Ort};
    }
    return {};
}

// ---------------------------------------------------------------- phone keys
TPhoneKeyResult PhoneFieldKey(QChar Key, TPhoneField Focus, const QString (&Texts)[4], int Caret)
{
    TPhoneKeyResult r;
    if (Focus == pfNone)
        return r;
    auto partBeforeCaret = [&](const QString &Text) { return Caret <= 0 ? Text : Text.left(Caret); };
    if (Key.unicode() == 14) {
        if (Focus != pfTelefon1)
            return r;
        r.Consumed = true;
        if (Texts[pfTelefon2].isEmpty()) {
            r.Target = pfTelefon2;
            r.Value = partBeforeCaret(Texts[pfTelefon1]);
        }
        return r;
    }
    if (Key.unicode() == 6) {
        r.Consumed = true;
        const bool first = Focus == pfTelefon1 || Focus == pfFax;
        const TPhoneField phone = first ? pfTelefon1 : pfTelefon2;
        const TPhoneField fax = first ? pfFax : pfFax2;
        if (Texts[fax].isEmpty()) {
            r.Target = fax;
            r.Value = Focus == phone ? partBeforeCaret(Texts[phone]) : Texts[phone];
        }
        return r;
    }
    return r;
}

// ---------------------------------------------------------------- labelled lines
std::optional<QString> TakeLabelledValue(const QString &Label, const QString &Line)
{
    const qsizetype p = Line.indexOf(Label);
    if (p < 0)
        return std::nullopt;
    return Line.mid(p + Label.size()).trimmed().left(255);
}

const QList<TLabelTarget> &ClipboardLabels()
{
    static const QList<TLabelTarget> labels{
        {"Vorname:", "txtVorname"},         {"Nachname:", "txtName"},     {"Organisationseinheit:", "txtName2"},
        {"Telefonnummer:", "txtTelefon1"}, {"Faxnummer:", "txtFax"},     {"SMTP-Mailadresse:", "txteMail"},
        {"Dienstort:", "txtOrt"},
    };
    return labels;
}

// ---------------------------------------------------------------- insertion at the caret
QString ControlCharsToBlanks(QString Text)
{
    for (QChar &c : Text)
        if (c.unicode() <= 31)
            c = QLatin1Char(' ');
    return Text;
}

TTextEditState InsertFieldTextAt(const TTextEditState &State, const QString &Insert)
{
    TTextEditState r;
    const int p = std::clamp(State.Caret, 0, int(State.Text.size()));
    r.Text = State.Text.left(p) + Insert + State.Text.mid(p);
    r.Caret = r.SelStart = p;
    return r;
}

std::optional<QString> DateTimeKeyText(QChar Key, const QDateTime &Now)
{
    if (Key.unicode() == 4)
        return Now.date().toString(QStringLiteral("dd.MM.yyyy"));
    if (Key.unicode() == 20)
        return Now.time().toString(QStringLiteral("hh:mm"));
    return std::nullopt;
}

TTextEditState ApplyDateTimeText(const TTextEditState &State, const QString &Insert, bool InCombo)
{
    const int len = int(State.Text.size());
    TTextEditState r;
    if (InCombo) {
        r = InsertFieldTextAt(State, Insert);
        r.Caret = r.SelStart = r.Caret + int(Insert.size());
        return r;
    }
    // The caret position of an edit is the start of its selection.
    const int p = std::clamp(State.SelLength > 0 ? State.SelStart : State.Caret, 0, len);
    if (p >= 1) {
        const int selLen = State.SelLength > 0 ? std::min(State.SelLength, len - p) : 0;
        r.Text = State.Text.left(p) + Insert + State.Text.mid(p + selLen);
    } else {
        r.Text = Insert + State.Text;
    }
    r.Caret = r.SelStart = p + int(Insert.size());
    return r;
}
