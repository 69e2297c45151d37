// The free-text address parser.
//
// The patterns run on PCRE2's 16-bit API directly on the QString's UTF-16 data. All of them are
// compiled once with the same decisions: UTF mode, caseless only where a rule ignores case, and no
// Unicode properties, so \d, \s, \w, \W and \b stay ASCII as the character classes assume. Every
// match runs under a match and depth limit; a text that hits a limit counts as not matching, so a
// hostile clipboard costs bounded time and never an exception. (QRegularExpression is PCRE2 as
// well, but sets no such limit and reports a hit limit as an ordinary miss.)
#include "adr_parser.h"

#include "adr_record.h"
#include "tw_tools.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <QStringList>

#include <memory>
#include <vector>

namespace {

// ---------------------------------------------------------------- patterns
// Limits per match call: enough for every honest address line by several orders of magnitude.
constexpr uint32_t MatchLimit = 200000;
constexpr uint32_t DepthLimit = 2000;

// What a match changes: its context with the JIT stack, on which the compiled code keeps the
// state of the match that runs, and the match data with the found offsets. Each thread has its
// own, since the list threads read the labels of many cards side by side; the compiled patterns
// are only read and stay shared.
class TMatchState {
public:
    TMatchState()
        : m_context(pcre2_match_context_create(nullptr)),
          // A search that outgrows the stack counts as no match.
          m_stack(pcre2_jit_stack_create(32 * 1024, 1024 * 1024, nullptr)),
          // Large enough for every pattern here.
          m_data(pcre2_match_data_create(16, nullptr))
    {
        if (m_context) {
            pcre2_set_match_limit(m_context, MatchLimit);
            pcre2_set_depth_limit(m_context, DepthLimit);
            // Without a stack of its own the compiled code uses the small one on the machine stack.
            if (m_stack)
                pcre2_jit_stack_assign(m_context, nullptr, m_stack);
        }
    }
    ~TMatchState()
    {
        pcre2_match_data_free(m_data);
        pcre2_match_context_free(m_context);
        pcre2_jit_stack_free(m_stack);
    }
    TMatchState(const TMatchState &) = delete;
    TMatchState &operator=(const TMatchState &) = delete;

    pcre2_match_context *Context() const { return m_context; }
    pcre2_match_data *Data() const { return m_data; }

private:
    pcre2_match_context *m_context;
    pcre2_jit_stack *m_stack;
    pcre2_match_data *m_data;
};

TMatchState &matchState()
{
    thread_local TMatchState state;
    return state;
}

class TRegex {
public:
    TRegex(const QString &Pattern, bool Caseless)
    {
        int err = 0;
        PCRE2_SIZE errOffset = 0;
        const uint32_t options = PCRE2_UTF | (Caseless ? PCRE2_CASELESS : 0u);
        m_code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(Pattern.utf16()), PCRE2_SIZE(Pattern.size()), options, &err,
                               &errOffset, nullptr);
        Q_ASSERT_X(m_code, "TRegex", "pattern does not compile");
        // Machine code where the library offers it; without it the interpreter runs, same results.
        if (m_code)
            pcre2_jit_compile(m_code, PCRE2_JIT_COMPLETE);
    }
    ~TRegex() { pcre2_code_free(m_code); }
    TRegex(const TRegex &) = delete;
    TRegex &operator=(const TRegex &) = delete;

    // The first match at or after Offset. Start and End of the whole match; Groups receives the
    // captured groups 1..n (an unset group is empty). False on no match and on a hit limit.
    bool Find(const QString &S, qsizetype Offset, qsizetype &Start, qsizetype &End, QStringList *Groups = nullptr) const
    {
        if (!m_code || Offset > S.size())
            return false;
        const TMatchState &state = matchState();
        pcre2_match_data *md = state.Data();
        // Without its state (no memory) no search runs unlimited: it counts as no match.
        if (!md || !state.Context())
            return false;
        const int rc = pcre2_match(m_code, reinterpret_cast<PCRE2_SPTR>(S.utf16()), PCRE2_SIZE(S.size()),
                                   PCRE2_SIZE(Offset), 0, md, state.Context());
        if (rc <= 0)
            return false;
        const PCRE2_SIZE *ov = pcre2_get_ovector_pointer(md);
        Start = qsizetype(ov[0]);
        End = qsizetype(ov[1]);
        if (Groups) {
            Groups->clear();
            uint32_t count = 0;
            pcre2_pattern_info(m_code, PCRE2_INFO_CAPTURECOUNT, &count);
            for (uint32_t g = 1; g <= count; ++g) {
                const bool set = int(g) < rc && ov[2 * g] != PCRE2_UNSET;
                *Groups << (set ? S.mid(qsizetype(ov[2 * g]), qsizetype(ov[2 * g + 1] - ov[2 * g])) : QString());
            }
        }
        return true;
    }
    bool Test(const QString &S) const
    {
        qsizetype b = 0, e = 0;
        return Find(S, 0, b, e);
    }
    // The text of the first match (empty when none).
    QString First(const QString &S) const
    {
        qsizetype b = 0, e = 0;
        return Find(S, 0, b, e) ? S.mid(b, e - b) : QString();
    }
    // Every match, left to right (an empty match moves on by one code unit).
    QStringList All(const QString &S) const
    {
        QStringList r;
        qsizetype pos = 0, b = 0, e = 0;
        while (pos <= S.size() && Find(S, pos, b, e)) {
            r << S.mid(b, e - b);
            pos = e > b ? e : e + 1;
        }
        return r;
    }

private:
    pcre2_code *m_code = nullptr;
};

// A table word for use inside a pattern: every ASCII character that has a meaning in patterns
// gets a backslash; letters, digits and other characters stand for themselves.
QString escapeWord(const QString &Word)
{
    QString r;
    for (QChar c : Word) {
        const char16_t u = c.unicode();
        const bool plain = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u > 127;
        if (!plain)
            r += QLatin1Char('\\');
        r += c;
    }
    return r;
}

// "(^|\W)(?:w1|w2|...)(\W|$)": true exactly when one of the words stands there on its own.
QString wordAlternation(const QStringList &Words)
{
    QStringList esc;
    for (const QString &w : Words)
        esc << escapeWord(w);
    return QStringLiteral("(^|\\W)(?:") + esc.join(QLatin1Char('|')) + QStringLiteral(")(\\W|$)");
}

const QStringList SalutationWords = {QStringLiteral("herr"), QStringLiteral("herrn"), QStringLiteral("frau"),
                                     QStringLiteral("familie"), QStringLiteral("firma")};

const QStringList TitlePrefixes = {
    QStringLiteral("prof. dr."), QStringLiteral("prof dr"),  QStringLiteral("dipl.-ing."), QStringLiteral("dipl.-ing"),
    QStringLiteral("dipl.-kfm."), QStringLiteral("dipl.-kfm"), QStringLiteral("dipl.-jur."), QStringLiteral("dipl.-jur"),
    QStringLiteral("dr.-ing."),  QStringLiteral("dr.-ing"),  QStringLiteral("prof."),     QStringLiteral("prof"),
    QStringLiteral("dr."),       QStringLiteral("dr"),       QStringLiteral("mag."),      QStringLiteral("ing."),
    QStringLiteral("b.sc."),     QStringLiteral("m.sc."),    QStringLiteral("ll.m.")};

const QStringList CountryNames = {
    QStringLiteral("deutschland"), QStringLiteral("germany"),     QStringLiteral("bundesrepublik deutschland"),
    QStringLiteral("österreich"),  QStringLiteral("austria"),     QStringLiteral("schweiz"),
    QStringLiteral("switzerland"), QStringLiteral("suisse"),      QStringLiteral("svizzera"),
    QStringLiteral("belgien"),     QStringLiteral("belgium"),     QStringLiteral("niederlande"),
    QStringLiteral("netherlands"), QStringLiteral("holland"),     QStringLiteral("luxemburg"),
    QStringLiteral("luxembourg"),  QStringLiteral("frankreich"),  QStringLiteral("france"),
    QStringLiteral("italien"),     QStringLiteral("italy"),       QStringLiteral("spanien"),
    QStringLiteral("spain"),       QStringLiteral("vereinigtes königreich"), QStringLiteral("united kingdom")};

const QStringList CompanyWords = {
    QStringLiteral("gmbh"),   QStringLiteral("ag"),        QStringLiteral("kg"),         QStringLiteral("ohg"),
    QStringLiteral("ug"),     QStringLiteral("mbh"),       QStringLiteral("e.k."),       QStringLiteral("ek"),
    QStringLiteral("e.v."),   QStringLiteral("ev"),        QStringLiteral("gbr"),        QStringLiteral("inc"),
    QStringLiteral("llc"),    QStringLiteral("ltd"),       QStringLiteral("sarl"),       QStringLiteral("sas"),
    QStringLiteral("bv"),     QStringLiteral("nv"),        QStringLiteral("sa"),         QStringLiteral("praxis"),
    QStringLiteral("kanzlei"), QStringLiteral("apotheke"), QStringLiteral("arztpraxis"), QStringLiteral("studio"),
    QStringLiteral("institut"), QStringLiteral("klinik"),  QStringLiteral("hotel"),      QStringLiteral("restaurant"),
    QStringLiteral("bank"),   QStringLiteral("schule"),    QStringLiteral("amt"),        QStringLiteral("verein"),
    QStringLiteral("stiftung"), QStringLiteral("gesellschaft"), QStringLiteral("genossenschaft")};

const QStringList StreetWords = {
    QStringLiteral("straße"), QStringLiteral("strasse"), QStringLiteral("str."), QStringLiteral("str"),
    QStringLiteral("weg"), QStringLiteral("platz"), QStringLiteral("allee"), QStringLiteral("ring"),
    QStringLiteral("pfad"), QStringLiteral("gasse"), QStringLiteral("ufer"), QStringLiteral("chaussee"),
    QStringLiteral("stieg"), QStringLiteral("steig"), QStringLiteral("damm"), QStringLiteral("wall"),
    QStringLiteral("kai"), QStringLiteral("markt"), QStringLiteral("hof"), QStringLiteral("berg"),
    QStringLiteral("höhe"), QStringLiteral("hohe"), QStringLiteral("hang"), QStringLiteral("garten"),
    QStringLiteral("zeile"), QStringLiteral("promenade"), QStringLiteral("esplanade"), QStringLiteral("terrasse"),
    QStringLiteral("bree"), QStringLiteral("quai"), QStringLiteral("lane"), QStringLiteral("road"),
    QStringLiteral("street"), QStringLiteral("st."), QStringLiteral("avenue"), QStringLiteral("ave"),
    QStringLiteral("boulevard"), QStringLiteral("blvd"), QStringLiteral("drive"), QStringLiteral("dr"),
    QStringLiteral("court"), QStringLiteral("ct"), QStringLiteral("place"), QStringLiteral("pl"),
    QStringLiteral("close"), QStringLiteral("uferweg"), QStringLiteral("grund"), QStringLiteral("kamp"),
    QStringLiteral("heide"), QStringLiteral("trift"), QStringLiteral("feld"), QStringLiteral("anger"),
    QStringLiteral("pforte"), QStringLiteral("tor"), QStringLiteral("park"), QStringLiteral("bogen"),
    QStringLiteral("koppel"), QStringLiteral("katen"), QStringLiteral("katt"), QStringLiteral("saal"),
    QStringLiteral("diek"), QStringLiteral("deich")};

// The compiled patterns, made on first use.
struct TPatterns {
    const QString labels = QStringLiteral("telefon|tel\\.?|phone|fon|mobil|mobile|handy|fax|e-?mail|mail|internet|web|website");
    TRegex Label{QStringLiteral("^(") + labels + QStringLiteral("|www|url|homepage)\\s*[:\\-]\\s*"), true};
    TRegex ContactLabel{QStringLiteral("^(") + labels + QStringLiteral("|url|homepage)\\s*[:\\-]"), true};
    TRegex MailWhole{QStringLiteral(R"re(^[A-Z0-9._%+\-'/]+@[A-Z0-9.\-]+\.[A-Z]{2,}$)re"), true};
    TRegex WebWhole{QStringLiteral(R"re(^(https?://|ftp://|www\.)[^\s]+$)re"), true};
    // A postcode of four to six digits or the Polish "00-001", after a country's code: one of
    // the list with or without a hyphen, or any other code in capitals with one ("H-1051").
    TRegex PostcodeCountry{QStringLiteral(R"re(^(?:(?:D|DE|A|AT|CH|BE|NL|L|LU|FR|IT|ES|UK|GB)?\s*[-]?\s*|(?-i:[A-Z]{1,3})\s*-\s*)(?:\d{4,6}|\d{2}-\d{3})\s+.+$)re"), true};
    TRegex PostcodePlain{QStringLiteral(R"re(^(?:\d{4,6}|\d{2}-\d{3})\s+.+$)re"), false};
    TRegex CountryCode{QStringLiteral(R"re(^(DE|D|AT|A|CH|BE|NL|L|LU|FR|IT|ES|UK|GB)$)re"), true};
    TRegex StreetNameNumber{QStringLiteral(R"re(^[^\d,;:@]+?\s+\d+[a-zA-Z]?(?:\s*[-/]\s*\d+[a-zA-Z]?)?$)re"), true};
    TRegex StreetNumberName{QStringLiteral(R"re(^\d+[a-zA-Z]?\s+[^\d,;:@]+$)re"), true};
    TRegex Postfach{QStringLiteral(R"re(^postfach\s+\d+)re"), true};
    TRegex NoDigits{QStringLiteral(R"re(^[^\d]+$)re"), false};
    TRegex StreetWord{wordAlternation(StreetWords), true};
    TRegex CompanyWord{wordAlternation(CompanyWords), true};
    TRegex EV{QStringLiteral(R"re((^|\W)e\.\s*v\.(\W|$))re"), true};
    TRegex EK{QStringLiteral(R"re((^|\W)e\.\s*k\.(\W|$))re"), true};
    TRegex Initials{QStringLiteral(R"re(^(?:[A-ZÄÖÜ]\.){2,}[A-ZÄÖÜ]?\.?$)re"), true};
    TRegex PersonCompany{QStringLiteral(R"re((^|\W)(gmbh|ag|kg|ohg|ug|mbh|gbr|inc|llc|ltd|praxis|kanzlei|institut|klinik|hotel|restaurant|bank|schule|amt|verein)(\W|$))re"),
                         true};
    TRegex TitleDots{QStringLiteral(R"re(\b(Dr|Prof|Dipl\.-Ing|Dipl\.-Kfm|Dipl\.-Jur)\.(?=\S))re"), false};
    TRegex Phone{QStringLiteral(R"re((\+?\d[\d\s()/\-]{5,}\d))re"), false};
    TRegex MailAnywhere{QStringLiteral(R"re(\b[A-Z0-9._%+\-'/]+@[A-Z0-9.\-]+\.[A-Z]{2,}\b)re"), true};
    TRegex WebAnywhere{QStringLiteral(R"re(\b(?:https?://|ftp://|www\.)[^\s<>"']+\b)re"), true};
    TRegex PostcodeParts{QStringLiteral(R"re(^(?:(D|DE|A|AT|CH|BE|NL|L|LU|FR|IT|ES|UK|GB)\s*[-]?\s*|((?-i:[A-Z]{1,3}))\s*-\s*)?(\d{4,6}|\d{2}-\d{3})\s+(.+)$)re"), true};
    TRegex BirthLine{QStringLiteral(R"re((geb\.?|geboren|birth)\s*[:\-]?\s*\d{1,2}\.\d{1,2}\.\d{2,4})re"), true};
    TRegex Date{QStringLiteral(R"re(\d{1,2}\.\d{1,2}\.\d{2,4})re"), false};
};

const TPatterns &P()
{
    static const TPatterns patterns;
    return patterns;
}

// ---------------------------------------------------------------- text functions
bool isPatternSpace(QChar C)
{
    // \s without Unicode properties: blank, tab, line feed, vertical tab, form feed, carriage return.
    const char16_t u = C.unicode();
    return u == u' ' || (u >= 9 && u <= 13);
}

// Every run of white space becomes one blank; then trimmed.
QString collapse(const QString &S)
{
    QString r;
    r.reserve(S.size());
    bool inSpace = false;
    for (QChar c : S) {
        if (isPatternSpace(c)) {
            inSpace = true;
            continue;
        }
        if (inSpace && !r.isEmpty())
            r += QLatin1Char(' ');
        inSpace = false;
        r += c;
    }
    return TrimControlChars(r);
}

// Removes the characters of Set from both ends only.
QString trimSet(const QString &S, QStringView Set)
{
    qsizetype b = 0, e = S.size();
    while (b < e && Set.contains(S.at(b)))
        ++b;
    while (e > b && Set.contains(S.at(e - 1)))
        --e;
    return S.mid(b, e - b);
}

QString cleanLine(QString S)
{
    S.replace(QLatin1Char('\t'), QLatin1Char(' '));
    S.replace(QStringLiteral(" | "), QStringLiteral(" "));
    return trimSet(collapse(S), u"\t\n\r ,;");
}

QString stripLabel(const QString &S)
{
    qsizetype b = 0, e = 0;
    if (P().Label.Find(S, 0, b, e) && b == 0)
        return S.mid(e);
    return S;
}

QString addressText(const QString &S)
{
    return trimSet(TrimControlChars(stripLabel(S)), u" ,.;<>");
}

QString webAddress(const QString &S)
{
    QString t = TrimControlChars(S);
    if (t.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        t = QStringLiteral("https://") + t;
    return trimSet(t, u" ,.;<>");
}

QString phoneNumber(const QString &S)
{
    QString n = P().Phone.First(S);
    if (n.isEmpty())
        return n;
    return trimSet(collapse(TrimControlChars(stripLabel(n))), u" ,;");
}

void addUnique(QStringList &List, const QString &Text)
{
    if (!Text.isEmpty() && !List.contains(Text, Qt::CaseInsensitive))
        List << Text;
}

// A text cut to at most Max code units, never between the halves of a surrogate pair.
QString cutAt(const QString &S, qsizetype Max)
{
    if (S.size() <= Max)
        return S;
    qsizetype n = Max;
    if (n > 0 && S.at(n - 1).isHighSurrogate())
        --n;
    return S.left(n);
}

// Unpaired surrogates (binary clipboard data) become U+FFFD, so every subject is valid UTF-16.
QString validUtf16(const QString &S)
{
    QString r = S;
    for (qsizetype i = 0; i < r.size(); ++i) {
        const QChar c = r.at(i);
        if (c.isHighSurrogate() && i + 1 < r.size() && r.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate())
            r[i] = QChar(QChar::ReplacementCharacter);
    }
    return r;
}

// ---------------------------------------------------------------- line tests
QString lowerTrim(const QString &S)
{
    return TrimControlChars(S).toLower();
}

bool isSalutationWord(const QString &S)
{
    return SalutationWords.contains(lowerTrim(S));
}

bool isContactLine(const QString &S)
{
    const TPatterns &p = P();
    return p.ContactLabel.Test(S) || p.MailWhole.Test(addressText(S)) || p.WebWhole.Test(webAddress(S));
}

bool isPostcodeLine(const QString &S)
{
    const QString t = TrimControlChars(S);
    return P().PostcodeCountry.Test(t) || P().PostcodePlain.Test(t);
}

bool isCountryLine(const QString &S)
{
    const QString t = lowerTrim(S);
    for (const QString &c : CountryNames)
        if (t.contains(c))
            return true;
    return P().CountryCode.Test(TrimControlChars(S));
}

bool fitsStreetPattern(const QString &S)
{
    return P().StreetNameNumber.Test(S) || P().StreetNumberName.Test(S);
}

const QStringList AttentionPrefixes = {QStringLiteral("z.h. "),   QStringLiteral("z. h. "),     QStringLiteral("z.hd. "),
                                       QStringLiteral("z. hd. "), QStringLiteral("zu händen "), QStringLiteral("c/o "),
                                       QStringLiteral("attn. "),  QStringLiteral("attn ")};

// A line addressed to a person: "z. Hd. Frau Berg", "Herrn Dr. Weg". Never a street, whatever
// street word its name holds.
bool isAttentionLine(const QString &LowerTrimmed)
{
    for (const QString &a : AttentionPrefixes)
        if (LowerTrimmed.startsWith(a))
            return true;
    for (const QString &w : SalutationWords)
        if (LowerTrimmed.startsWith(w + QLatin1Char(' ')))
            return true;
    return false;
}

bool isStreetLine(const QString &S)
{
    const QString t = lowerTrim(S);
    if (t.isEmpty() || isContactLine(S) || isPostcodeLine(S) || isCountryLine(S) || isSalutationWord(S) ||
        isAttentionLine(t))
        return false;
    if (P().Postfach.Test(t))
        return true;
    // A street word counts only together with the street pattern or a line without digits; the
    // condition does not depend on the word, so one alternation of all words decides.
    const bool pattern = fitsStreetPattern(S);
    if (pattern)
        return true;
    return P().StreetWord.Test(t) && P().NoDigits.Test(t);
}

bool isCompanyLine(const QString &S)
{
    const QString t = lowerTrim(S);
    if (t.isEmpty() || isSalutationWord(S) || isContactLine(S) || isPostcodeLine(S) || isCountryLine(S))
        return false;
    const TPatterns &p = P();
    if (p.EV.Test(t) || p.EK.Test(t) || p.CompanyWord.Test(t))
        return true;
    return p.Initials.Test(S);
}

// ---------------------------------------------------------------- person names
struct TPersonName {
    QString Salutation, Title, FirstName, Name;
};

bool parsePersonName(const QString &Line, TPersonName &Out)
{
    const TPatterns &p = P();
    QString s = collapse(TrimControlChars(Line));
    if (s.isEmpty() || isContactLine(s) || isPostcodeLine(s) || isCountryLine(s) || isCompanyLine(s) || p.EV.Test(s)
        || p.PersonCompany.Test(s) || p.Initials.Test(s))
        return false;

    QString u = s.toLower();
    for (const QString &a : AttentionPrefixes)
        if (u.startsWith(a)) {
            s = TrimControlChars(s.mid(a.size()));
            break;
        }

    static const struct {
        const char *Word;
        const char *Salutation;
    } salutations[] = {{"herrn", "Herrn"}, {"herr", "Herr"}, {"frau", "Frau"}, {"familie", "Familie"}, {"firma", "Firma"}};
    u = s.toLower();
    for (const auto &w : salutations) {
        const QString word = QString::fromUtf8(w.Word);
        if (u.startsWith(word + QLatin1Char(' '))) {
            Out.Salutation = QString::fromUtf8(w.Salutation);
            s = s.mid(word.size() + 1);
            break;
        }
        if (u == word) {
            Out.Salutation = QString::fromUtf8(w.Salutation);
            s.clear();
            break;
        }
    }
    s = TrimControlChars(s);

    // "Prof.Dr. Eva" reads as "Prof. Dr. Eva".
    {
        QString r;
        qsizetype pos = 0, b = 0, e = 0;
        QStringList g;
        while (pos <= s.size() && p.TitleDots.Find(s, pos, b, e, &g)) {
            r += s.mid(pos, b - pos) + g.value(0) + QStringLiteral(". ");
            pos = e;
        }
        r += s.mid(pos);
        s = collapse(r);
    }

    u = TrimControlChars(s).toLower();
    for (const QString &t : TitlePrefixes) {
        if (u == t || u.startsWith(t + QLatin1Char(' '))) {
            const QString trimmed = TrimControlChars(s);
            Out.Title = TrimControlChars(trimmed.left(t.size()));
            s = TrimControlChars(trimmed.mid(t.size()));
            break;
        }
    }
    s = collapse(s);
    if (s.isEmpty())
        return false;

    if (s.contains(QLatin1Char(','))) {
        const QStringList parts = s.split(QLatin1Char(','));
        Out.Name = collapse(parts.at(0));
        Out.FirstName = collapse(parts.at(1));
    } else {
        const QStringList parts = s.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (parts.isEmpty())
            return false;
        Out.Name = collapse(parts.last());
        if (parts.size() > 1)
            Out.FirstName = collapse(parts.mid(0, parts.size() - 1).join(QLatin1Char(' ')));
    }
    return !Out.Name.isEmpty();
}

// ---------------------------------------------------------------- the record
template <class TField>
void setIfEmpty(TField &Field, const QString &Value)
{
    if (Field.isEmpty() && !Value.isEmpty())
        Field = Value;
}

QString normalisedCountry(const QString &Line)
{
    static const struct {
        QStringList Keys;
        const char *Name;
    } rows[] = {
        {{"d", "de", "deutschland", "germany", "bundesrepublik deutschland"}, "Deutschland"},
        {{"a", "at", "österreich", "austria"}, "Österreich"},
        {{"ch", "schweiz", "switzerland", "suisse", "svizzera"}, "Schweiz"},
        {{"be", "belgien", "belgium"}, "Belgien"},
        {{"nl", "niederlande", "netherlands", "holland"}, "Niederlande"},
        {{"l", "lu", "luxemburg", "luxembourg"}, "Luxemburg"},
        {{"fr", "frankreich", "france"}, "Frankreich"},
        {{"it", "italien", "italy"}, "Italien"},
        {{"es", "spanien", "spain"}, "Spanien"},
        {{"uk", "gb", "vereinigtes königreich", "united kingdom"}, "Vereinigtes Königreich"},
    };
    const QString t = lowerTrim(Line);
    for (const auto &r : rows)
        if (r.Keys.contains(t))
            return QString::fromUtf8(r.Name);
    return TrimControlChars(Line);
}


// ---------------------------------------------------------------- the address lines
// The cleaned, non-empty lines of a text, each with the line of the text it comes from.
struct TTextLines {
    QStringList Raw;   // the text's lines, each cut after ParserMaxLine code units
    QStringList Clean; // the cleaned ones that are not empty
    QList<qsizetype> RawOf;
};

TTextLines textLines(const QString &Text)
{
    TTextLines t;
    QString norm = Text;
    norm.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    norm.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    t.Raw = norm.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < t.Raw.size(); ++i) {
        QString &raw = t.Raw[i];
        raw = cutAt(raw, ParserMaxLine);
        const QString l = cleanLine(raw);
        if (!l.isEmpty()) {
            t.Clean << l;
            t.RawOf << i;
        }
    }
    return t;
}

// The postcode line, the country line and the street line (-1 for none); Contact marks the
// contact lines.
struct TKeyLines {
    qsizetype P = -1, C = -1, S = -1;
};

TKeyLines keyLines(const QStringList &Lines, const std::vector<char> &Contact)
{
    TKeyLines k;
    const qsizetype n = Lines.size();
    for (qsizetype i = 0; i < n && k.P < 0; ++i)
        if (isPostcodeLine(Lines.at(i)))
            k.P = i;
    for (qsizetype i = 0; i < n && k.C < 0; ++i)
        if (isCountryLine(Lines.at(i)))
            k.C = i;
    if (k.P > 0)
        for (qsizetype i = k.P - 1; i >= 0 && k.S < 0; --i)
            if (!Contact[size_t(i)] && !isCountryLine(Lines.at(i)) && isStreetLine(Lines.at(i)))
                k.S = i;
    for (qsizetype i = 0; i < n && k.S < 0; ++i)
        if (isStreetLine(Lines.at(i)))
            k.S = i;
    return k;
}

// Street, postcode and town, country and its code of the key lines into Adr. False when the
// postcode line gave no postcode.
bool placeAddress(const QStringList &Lines, const TKeyLines &K, TAdresse &Adr)
{
    const TPatterns &p = P();
    bool postcode = false;
    if (K.S >= 0)
        Adr.Strasse = Lines.at(K.S);
    if (K.P >= 0) {
        qsizetype b = 0, e = 0;
        QStringList g;
        if (p.PostcodeParts.Find(Lines.at(K.P), 0, b, e, &g)) {
            setIfEmpty(Adr.Plz, TrimControlChars(g.value(2)));
            setIfEmpty(Adr.Ort, TrimControlChars(g.value(3)));
            setIfEmpty(Adr.Land, (g.value(0).isEmpty() ? g.value(1) : g.value(0)).toUpper());
            postcode = true;
        }
    }
    if (K.C >= 0) {
        setIfEmpty(Adr.Staat, normalisedCountry(Lines.at(K.C)));
        static const QStringList codes = {QStringLiteral("DE"), QStringLiteral("D"),  QStringLiteral("AT"), QStringLiteral("A"),
                                          QStringLiteral("CH"), QStringLiteral("BE"), QStringLiteral("NL"), QStringLiteral("LU"),
                                          QStringLiteral("FR"), QStringLiteral("IT"), QStringLiteral("ES"), QStringLiteral("UK"),
                                          QStringLiteral("GB")};
        const QString code = TrimControlChars(Lines.at(K.C)).toUpper();
        if (Adr.Land.isEmpty() && codes.contains(code))
            Adr.Land = code;
    }
    return postcode;
}

} // namespace

bool ParseAddressText(const QString &Text, TAdresse *Adr)
{
    if (!Adr || TrimControlChars(Text).isEmpty())
        return false;
    const TPatterns &p = P();
    const QString text = validUtf16(cutAt(Text, ParserMaxInput));

    // 1. The cleaned, non-empty lines.
    const TTextLines split = textLines(text);
    const QStringList &lines = split.Clean;
    const QStringList &rawLines = split.Raw;
    const qsizetype n = lines.size();

    // 2. E-mail and web addresses from the whole text, its lines cut like the rest: neither kind
    // of address holds white space, so no search from one start goes past its 1,000 characters.
    QStringList mails, webs, phones, mobiles, faxes;
    const QString whole = rawLines.join(QLatin1Char('\n'));
    for (const QString &m : p.MailAnywhere.All(whole))
        addUnique(mails, addressText(m));
    for (const QString &w : p.WebAnywhere.All(whole))
        addUnique(webs, webAddress(w));

    // 3. Numbers, line by line.
    std::vector<char> contact(size_t(n), 0);
    for (qsizetype i = 0; i < n; ++i)
        contact[size_t(i)] = isContactLine(lines.at(i));
    for (const QString &l : lines) {
        if (p.MailWhole.Test(addressText(l)) || p.WebWhole.Test(webAddress(l)))
            continue;
        const QString lower = l.toLower();
        QStringList *target = &phones;
        if (lower.contains(QLatin1String("fax")))
            target = &faxes;
        else if (lower.contains(QLatin1String("mobil")) || lower.contains(QLatin1String("handy")))
            target = &mobiles;
        addUnique(*target, phoneNumber(l));
    }

    // 4. Postcode, country and street line.
    const TKeyLines key = keyLines(lines, contact);
    const qsizetype P_ = key.P, C = key.C, S = key.S;

    // 5. Name block and rest block.
    QStringList nameBlock, restBlock;
    for (qsizetype i = 0; i < n; ++i) {
        if (contact[size_t(i)] || i == S || i == P_ || i == C)
            continue;
        if (S >= 0) {
            if (i < S)
                nameBlock << lines.at(i);
            else if (P_ < 0 || i < P_)
                restBlock << lines.at(i);
        } else if (P_ > 0 && i < P_) {
            nameBlock << lines.at(i);
        }
    }

    // 6. Names, salutation, title and company lines.
    bool personFound = false;
    auto place = [&](const QString &s) {
        const int slots3[] = {AdrFieldIndex(&TAdresse::Name), AdrFieldIndex(&TAdresse::Name2),
                              AdrFieldIndex(&TAdresse::Name3)};
        const bool fromName = !personFound && Adr->Vorname.isEmpty() && Adr->AnredeKopf.isEmpty();
        for (int k = fromName ? 0 : 1; k < 3; ++k)
            if (Adr->View(slots3[k]).isEmpty()) {
                Adr->SetValue(slots3[k], s);
                return;
            }
        restBlock << s;
    };
    for (const QString &line : nameBlock) {
        const QString s = TrimControlChars(line);
        if (isSalutationWord(s)) {
            setIfEmpty(Adr->AnredeKopf, s);
            continue;
        }
        TPersonName person;
        if (!personFound && parsePersonName(s, person)) {
            setIfEmpty(Adr->AnredeKopf, person.Salutation);
            setIfEmpty(Adr->Titel, person.Title);
            setIfEmpty(Adr->Vorname, person.FirstName);
            setIfEmpty(Adr->Name, person.Name);
            personFound = true;
            const QString u = s.toLower();
            if (u.startsWith(QLatin1String("z.h.")) || u.startsWith(QLatin1String("z. h.")) || u.startsWith(QLatin1String("z.hd."))
                || u.startsWith(QLatin1String("z. hd.")) || u.startsWith(QStringLiteral("zu händen")))
                setIfEmpty(Adr->Zusatz, s);
            continue;
        }
        if (isCompanyLine(s) || p.Initials.Test(s) || !isStreetLine(s))
            place(s);
    }

    // 7. - 9. Street, postcode and town, country.
    placeAddress(lines, key, *Adr);

    // 10. - 12. The rest, the contact data and the birth date.
    if (!restBlock.isEmpty())
        setIfEmpty(Adr->Zusatz, restBlock.join(QStringLiteral(" | ")));
    setIfEmpty(Adr->eMail, mails.value(0));
    setIfEmpty(Adr->eMail2, mails.value(1));
    // A second web address has no field of its own: Link holds links between addresses.
    setIfEmpty(Adr->Internet, webs.value(0));
    setIfEmpty(Adr->Telefon1, phones.value(0));
    setIfEmpty(Adr->Telefon2, phones.value(1));
    setIfEmpty(Adr->Handy, mobiles.value(0));
    setIfEmpty(Adr->Handy2, mobiles.value(1));
    setIfEmpty(Adr->Fax, faxes.value(0));
    setIfEmpty(Adr->Fax2, faxes.value(1));
    for (const QString &l : lines)
        if (p.BirthLine.Test(l)) {
            setIfEmpty(Adr->Geboren, p.Date.First(l));
            break;
        }

    for (const bool empty : {Adr->Name.isEmpty(), Adr->Vorname.isEmpty(), Adr->Strasse.isEmpty(), Adr->Plz.isEmpty(),
                             Adr->Ort.isEmpty(), Adr->Telefon1.isEmpty(), Adr->Handy.isEmpty(), Adr->Fax.isEmpty(),
                             Adr->eMail.isEmpty(), Adr->Internet.isEmpty(), Adr->Staat.isEmpty(), Adr->Land.isEmpty()})
        if (!empty)
            return true;
    return false;
}

TAddressLines ReadAddressLines(const QString &Text)
{
    TAddressLines r;
    QString norm = validUtf16(Text);
    norm.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    norm.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList raw = norm.split(QLatin1Char('\n'));
    // A line beyond the parser's bound is read by nobody (it stays in the rest, whole), and so is
    // a text beyond its bound.
    QStringList readable = raw;
    for (QString &l : readable)
        if (l.size() > ParserMaxLine || norm.size() > ParserMaxInput)
            l.clear();
    const TTextLines split = textLines(readable.join(QLatin1Char('\n')));
    const QStringList &lines = split.Clean;
    std::vector<char> contact(size_t(lines.size()), 0);
    for (qsizetype i = 0; i < lines.size(); ++i)
        contact[size_t(i)] = isContactLine(lines.at(i));
    const TKeyLines key = keyLines(lines, contact);
    TAdresse adr;
    const bool postcode = placeAddress(lines, key, adr);
    r.Strasse = adr.Strasse;
    r.Plz = adr.Plz;
    r.Ort = adr.Ort;
    r.Staat = adr.Staat;
    r.Land = adr.Land;
    QList<qsizetype> placed;
    for (const qsizetype k : {key.S, key.C, postcode ? key.P : qsizetype(-1)})
        if (k >= 0)
            placed << split.RawOf.at(k);
    for (qsizetype i = 0; i < raw.size(); ++i)
        if (const QString l = TrimControlChars(raw.at(i)); !l.isEmpty() && !placed.contains(i))
            r.Rest << l;
    return r;
}
