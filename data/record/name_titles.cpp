#include "name_titles.h"

#include <QStringList>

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

QStringList wordsOf(const QString &Value)
{
    return Value.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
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

bool IsAddressLineSalutation(const QString &Value)
{
    const QStringList words = wordsOf(Value);
    if (words.isEmpty())
        return false;
    for (const QString &w : words)
        if (!IsSalutationWord(w) && !IsTitleWord(w))
            return false;
    return true;
}

void SplitAddressLineSalutation(const QString &Value, QString &Salutation, QString &Title)
{
    QStringList salutation, title;
    for (const QString &w : wordsOf(Value))
        (IsSalutationWord(w) ? salutation : title) << w;
    Salutation = salutation.join(QLatin1Char(' '));
    Title = title.join(QLatin1Char(' '));
}
