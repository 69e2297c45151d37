#include "name_titles.h"

#include <QList>
#include <QStringList>

#include <algorithm>

namespace {

// In lower case. The salutations are compared without a full stop.
const QStringList SalutationWords = {
    QStringLiteral("herr"),     QStringLiteral("herrn"),  QStringLiteral("frau"),   QStringLiteral("fräulein"),
    QStringLiteral("frl"),      QStringLiteral("familie"), QStringLiteral("fam"),   QStringLiteral("firma"),
    QStringLiteral("eheleute"), QStringLiteral("mr"),     QStringLiteral("mrs"),    QStringLiteral("ms"),
    QStringLiteral("miss"),     QStringLiteral("mx"),     QStringLiteral("sir"),    QStringLiteral("madam"),
    QStringLiteral("monsieur"), QStringLiteral("madame"), QStringLiteral("mme"),    QStringLiteral("mlle")};
// The titles and the parts of the titles written in several words ("Dr. rer. nat.", "Dr. h.c.").
const QStringList TitleWords = {
    QStringLiteral("dr."),     QStringLiteral("dr"),      QStringLiteral("prof."),    QStringLiteral("prof"),
    QStringLiteral("dr.-ing."), QStringLiteral("ddr."),   QStringLiteral("mag."),     QStringLiteral("mmag."),
    QStringLiteral("ing."),    QStringLiteral("dkfm."),   QStringLiteral("med."),     QStringLiteral("dent."),
    QStringLiteral("vet."),    QStringLiteral("rer."),    QStringLiteral("nat."),     QStringLiteral("pol."),
    QStringLiteral("oec."),    QStringLiteral("phil."),   QStringLiteral("jur."),     QStringLiteral("theol."),
    QStringLiteral("habil."),  QStringLiteral("mult."),   QStringLiteral("h.c."),     QStringLiteral("b.sc."),
    QStringLiteral("m.sc."),   QStringLiteral("ll.m."),   QStringLiteral("mba"),      QStringLiteral("phd"),
    QStringLiteral("ph.d.")};

// Where a degree was taken, or that it is honorary. Compared in lower case.
const QStringList DegreeQualifiers = {QStringLiteral("(fh)"),    QStringLiteral("(tu)"),  QStringLiteral("(ba)"),
                                      QStringLiteral("(dh)"),    QStringLiteral("(univ.)"), QStringLiteral("(uni)"),
                                      QStringLiteral("e.h."),    QStringLiteral("(e.h.)")};

// Words that join a family name after them, in lower case; "op", "in", "auf", "aus" and "und"
// only before another one ("op de Beeck", "in 't Veld", "auf der Heide", "von und zu").
const QStringList NameParticles = {
    QStringLiteral("van"),  QStringLiteral("von"),   QStringLiteral("vom"),   QStringLiteral("zu"),
    QStringLiteral("zum"),  QStringLiteral("zur"),   QStringLiteral("de"),    QStringLiteral("der"),
    QStringLiteral("den"),  QStringLiteral("dem"),   QStringLiteral("des"),   QStringLiteral("del"),
    QStringLiteral("della"), QStringLiteral("delle"), QStringLiteral("dei"),  QStringLiteral("degli"),
    QStringLiteral("di"),   QStringLiteral("da"),    QStringLiteral("dal"),   QStringLiteral("dalla"),
    QStringLiteral("das"),  QStringLiteral("dos"),   QStringLiteral("du"),    QStringLiteral("la"),
    QStringLiteral("le"),   QStringLiteral("ten"),   QStringLiteral("ter"),   QStringLiteral("te"),
    QStringLiteral("'t"),   QStringLiteral("af"),    QStringLiteral("av")};
const QStringList LeadingParticles = {QStringLiteral("op"), QStringLiteral("in"), QStringLiteral("auf"),
                                      QStringLiteral("aus"), QStringLiteral("und")};

QStringList wordsOf(const QString &Value)
{
    return Value.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The kind of each word: salutation, title, or neither. A qualifier is a title after a title.
enum class TWordKind { Salutation, Title, Other };

QList<TWordKind> kindsOf(const QStringList &Words)
{
    QList<TWordKind> kinds;
    for (const QString &w : Words) {
        if (IsSalutationWord(w))
            kinds << TWordKind::Salutation;
        else if (IsTitleWord(w) || (IsDegreeQualifier(w) && !kinds.isEmpty() && kinds.last() == TWordKind::Title))
            kinds << TWordKind::Title;
        else
            kinds << TWordKind::Other;
    }
    return kinds;
}

} // namespace

bool IsSalutationWord(QStringView Word)
{
    QString w = Word.toString().toLower();
    if (w.endsWith(QLatin1Char('.')))
        w.chop(1);
    return SalutationWords.contains(w);
}

bool IsTitleWord(QStringView Word)
{
    const QString w = Word.toString().toLower();
    // Every German diploma degree: "Dipl.-Ing.", "Dipl.-Kfm.", "Dipl.-Psych." ...
    if (w.startsWith(QLatin1String("dipl.-")) && w.size() > 6)
        return true;
    return TitleWords.contains(w);
}

bool IsDegreeQualifier(QStringView Word)
{
    return DegreeQualifiers.contains(Word.toString().toLower());
}

bool IsTitleText(const QString &Value)
{
    const QList<TWordKind> kinds = kindsOf(wordsOf(Value));
    return !kinds.isEmpty() && std::all_of(kinds.cbegin(), kinds.cend(), [](TWordKind K) { return K == TWordKind::Title; });
}

bool IsAddressLineSalutation(const QString &Value)
{
    const QList<TWordKind> kinds = kindsOf(wordsOf(Value));
    return !kinds.isEmpty() && !kinds.contains(TWordKind::Other);
}

void SplitAddressLineSalutation(const QString &Value, QString &Salutation, QString &Title)
{
    const QStringList words = wordsOf(Value);
    const QList<TWordKind> kinds = kindsOf(words);
    QStringList salutation, title;
    for (qsizetype i = 0; i < words.size(); ++i)
        (kinds.at(i) == TWordKind::Salutation ? salutation : title) << words.at(i);
    Salutation = salutation.join(QLatin1Char(' '));
    Title = title.join(QLatin1Char(' '));
}

bool IsNameParticle(QStringView Word)
{
    return NameParticles.contains(Word.toString().toLower());
}

void MoveNameParticles(QString &Words, QString &Name, bool KeepFirstWord)
{
    const QStringList words = wordsOf(Words);
    if (words.isEmpty() || Name.trimmed().isEmpty())
        return;
    // From the end: particles, a leading one only before a particle taken already.
    qsizetype first = words.size();
    for (qsizetype i = words.size() - 1; i >= (KeepFirstWord ? 1 : 0); --i) {
        const QString w = words.at(i).toLower();
        if (NameParticles.contains(w) || (first < words.size() && LeadingParticles.contains(w)))
            first = i;
        else
            break;
    }
    // "und" joins two particles; at the front of the run it is none ("Hans und" / "zu Guttenberg").
    while (first < words.size() && words.at(first).compare(QLatin1String("und"), Qt::CaseInsensitive) == 0)
        ++first;
    if (first >= words.size())
        return;
    const QString particles = words.mid(first).join(QLatin1Char(' '));
    const QString name = Name.trimmed();
    if (!name.startsWith(particles + QLatin1Char(' '), Qt::CaseInsensitive))
        Name = particles + QLatin1Char(' ') + name;
    Words = words.mid(0, first).join(QLatin1Char(' '));
}
