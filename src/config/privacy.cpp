/*
 * Lays out the privacy notice as a list of placed texts on the row and column grid, with no device
 * involved. PrivacyPage moves a running row counter down the page: the company block, the title,
 * the right-aligned addressee block, the legal lines, the consent and the signature. Each text is
 * stamped with the row current at the moment it is added. FindPrivacyKind and ReadAddressee supply
 * the addressee and the salutation for a record. PrivacyArialOf gives each font its size, and
 * FitText lets the drawing cut a text to the room it has.
 */
#include "config/privacy.h"

#include <array>

#include "table/strings.h"
#include "table/table.h"

namespace bruvano {
namespace {

// The information of article 13, after the salutation; "###" is a short gap.
const char* const kLegal1[] = {
    "desideriamo informarLa che il  D.Lgs. n. 196 del 30 giugno 2003,  \"Codice in materia di protezione dei dati personali\",  prevede  la tutela",
    "delle persone e di altri soggetti rispetto al trattamento dei dati personali. Secondo la normativa indicata, tale trattamento sarà improntato",
    "ai principi di correttezza,  liceità e trasparenza e di tutela della Sua riservatezza e dei Suoi diritti.",
    "###",
    "Ai sensi dell'articolo 13 del D.lgs.n.196/2003, pertanto, Le forniamo le seguenti informazioni:",
    "1. I dati da Lei forniti verranno trattati per gli adempimenti derivanti da obblighi contrattuali,  contabili e commerciali;",
    "2. Il trattamento sarà effettuato con le seguenti modalità: con e senza l'ausilio di strumenti elettronici;",
    "3. Il conferimento dei dati  è facoltativo  e  l'eventuale rifiuto di fornirli,  potrebbe  comportare la mancata  o parziale",
    "    esecuzione del contratto o la mancata prosecuzione del rapporto;",
    "4. I dati potranno essere comunicati a terzi per completamento di adempimenti obbligatori. Se nel trattamento sono",
    "    coinvolti anche dati sensibili, occorre integrare la dichiarazione con la seguente dicitura: Il trattamento riguarderà",
    "    anche dati personali rientranti nel novero dei dati \"sensibili\";",
    "5. I dati in questione  potranno  essere  comunicati  ad altri soggetti  per assolvere ad obblighi contrattuali, contabili,",
    "    fiscali e del lavoro o comunque, per espletare altri adempimenti di legge;",
    "6. In ogni momento potrà esercitare i Suoi diritti nei confronti del titolare del trattamento,  ai sensi dell'articolo 7  del",
    "    D.Lgs. n. 196/2003, che per Sua comodità riproduciamo integralmente:",
};

// Article 7 of the decree.
const char* const kLegal2[] = {
    "1. L'interessato  ha diritto  di ottenere  la  conferma  dell'esistenza  o  meno  di dati personali che lo riguardano,  anche  se  non  ancora",
    "    registrati, e la loro comunicazione in forma intelligibile.",
    "2. L'interessato ha diritto di ottenere l'indicazione:",
    "    a) dell'origine dei dati personali;",
    "    b) delle finalità e modalità del trattamento;",
    "    c) della logica applicata in caso di trattamento effettuato con l'ausilio di strumenti elettronici;",
    "    d) degli estremi identificativi del titolare,dei responsabili e del rappresentante designato ai sensi dell'art.5 comma 2;",
    "    e) dei soggetti o delle categorie di soggetti  ai quali i dati personali possono essere comunicati  o che possono venirne a conoscenza",
    "        in qualità di rappresentante designato nel territorio dello Stato, di responsabili o incaricati.",
    "3. L'interessato ha diritto di ottenere:",
    "    a) l'aggiornamento, la rettificazione ovvero, quando vi ha interesse, l'integrazione dei dati;",
    "    b) la cancellazione, la trasformazione in forma anonima o il blocco dei dati trattati in violazione di legge",
    "    c) l'attestazione  che  le  operazioni  di  cui  alle lettere  a)  e  b)  sono state portate  a conoscenza,  anche  per quanto riguarda il loro",
    "        contenuto,  di coloro ai quali i dati sono stati comunicati o diffusi, eccettuato  il caso in cui tale adempimento si rivela impossibile o",
    "        comporta un impiego di mezzi manifestamente sproporzionato rispetto al diritto tutelato.",
    "4. L'interessato ha diritto di opporsi, in tutto o in parte:",
    "   a) per motivi legittimi al trattamento dei dati personali che lo riguardano,ancorchè pertinenti allo scopo della raccolta;",
    "   b) al trattamento di dati personali che lo riguardano  a fini di invio di materiale pubblicitario  o di vendita diretta  o per il compimento di",
    "       ricerche di mercato o di comunicazione commerciale.",
};

constexpr const char* kTitle = "INFORMATIVA SULLA PRIVACY - EX ART. 13 D.Lgs. 196/2003";
constexpr const char* kArticle7 =
    "DECRETO LEGISLATIVO N. 196/2003. Art. 7 - Diritto di accesso ai dati personali ed altri diritti";
constexpr const char* kConsentTitle = "CONSENSO AL TRATTAMENTO DEI DATI PERSONALI";
constexpr const char* kConsent1 =
    "Firmando  la  presente  Lei  dichiara  di  avere  ricevuto  l'informativa  sulla  Privacy,  di avere  preso "
    "visione  e  di autorizzare il Titolare";
constexpr const char* kConsent2 = "al trattamento dei dati personali.";
constexpr const char* kSignature = "FIRMA LEGGIBILE _____________________________";

// Only one kind is known, so any other kind string finds nothing. For "FOR", the addressee's name
// is read from the DESFOR field.
constexpr std::array<PrivacyKind, 1> kKinds{{{"FOR", "DESFOR", "Gentile fornitore,"}}};

// Postcode, town and province, two blanks apart.
std::string PlaceLine(std::string_view cap, std::string_view citta, std::string_view prov) {
    // Only the outer ends are trimmed, so a blank middle part leaves its gaps. For example, cap
    // "00100", citta "" and prov "RM" give "00100    RM" with four blanks. A blank cap gives "ROMA
    // RM", and all three blank give "".
    return Trim(Trim(cap) + "  " + Trim(citta) + "  " + Trim(prov));
}

}  // namespace

// Gives the points and weight of each of the four fonts; the drawing scales the points by the
// printer's vertical resolution.
PrivacyArial PrivacyArialOf(PrivacyFont f) {
    switch (f) {
        case PrivacyFont::Title: return {13, true};
        case PrivacyFont::Block: return {11, false};
        case PrivacyFont::Legal: return {10, false};
        case PrivacyFont::LegalHeading: return {10, true};
    }
    // Reached only for a value outside the four enumerators.
    return {10, false};
}

// Linear search with an exact, case-sensitive comparison, so "for" is not found. The pointer
// refers to the static table and stays valid for the program's life.
const PrivacyKind* FindPrivacyKind(std::string_view kind) {
    for (const auto& k : kKinds)
        if (kind == k.kind) return &k;
    return nullptr;
}

PrivacyAddressee ReadAddressee(const Handle& h, const PrivacyKind& kind) {
    auto text = [&](const char* field) { return h.Get(field).Text(); };
    // The braced values follow the member order of PrivacyAddressee, from name through codfisc, so
    // that order must not change. Only the name's field depends on the kind.
    return {text(kind.nameField), text("DESAGG"), text("VIA"),  text("CITTA"),
            text("PROV"),         text("CAP"),    text("PIVA"), text("CODFISC")};
}

std::vector<PrivacyText> PrivacyPage(const CompanyConfig& c, const PrivacyAddressee& to, std::string_view salutation,
                                     const Date& day) {
    std::vector<PrivacyText> page;
    // Rows start at 1 and grow by whole or fractional steps. With a tax line present, the company
    // block takes rows 1 to 5, the title falls on row 7 and "Spett.le" on row 9.
    double r = 1;
    auto say = [&](double col, PrivacyFont font, std::string text, bool right = false) {
        page.push_back({r, col, font, right, std::move(text)});
    };

    // The company.
    say(3, PrivacyFont::Block, Trim(c.rag1) + " " + Trim(c.rag2));
    r += 1;
    say(3, PrivacyFont::Block, Trim(c.via));
    r += 1;
    say(3, PrivacyFont::Block, PlaceLine(c.cap, c.citta, c.prov));
    r += 1;
    const std::string piva = Trim(c.piva), cf = Trim(c.cf);
    std::string tax;
    // If partita IVA and codice fiscale are equal and not blank, they are printed once on a shared
    // label. Otherwise each one that is present gets its own label.
    if (!piva.empty() && piva == cf) tax = "Partita IVA e Codice Fiscale: " + piva;
    else if (!piva.empty() && !cf.empty()) tax = "Partita IVA: " + piva + " - Codice Fiscale: " + cf;
    else if (!piva.empty()) tax = "Partita IVA: " + piva;
    else if (!cf.empty()) tax = "Codice Fiscale: " + cf;
    if (!tax.empty()) {
        say(3, PrivacyFont::Block, tax);
        r += 1;
    }
    if (!IsBlank(c.tel)) say(3, PrivacyFont::Block, "Tel. " + Trim(c.tel));
    // This step is taken even when the phone is blank, so the title keeps its distance below the
    // block either way.
    r += 2;

    say(18, PrivacyFont::Title, kTitle);
    r += 2;

    // The addressee, right-aligned.
    auto to76 = [&](std::string text) {
        say(kPrivacyAddresseeEnd, PrivacyFont::Block, std::move(text), true);
        r += 1;
    };
    to76("Spett.le");
    to76(Trim(to.name));
    // The optional lines (desagg, partita IVA, codice fiscale) take no row when blank. The name,
    // street and place always advance the row, leaving a blank gap.
    if (!IsBlank(to.desagg)) to76(Trim(to.desagg));
    to76(Trim(to.via));
    to76(PlaceLine(to.cap, to.citta, to.prov));
    if (!IsBlank(to.piva)) to76("Partita IVA: " + Trim(to.piva));
    if (!IsBlank(to.codfisc)) to76("Codice Fiscale: " + Trim(to.codfisc));
    r += 1;

    auto legal = [&](std::string_view line) {
        // The marker is never drawn; it only adds 0.6 rows against the 0.8 of a text line. So
        // kLegal1's 15 text lines and one marker take 12.6 rows.
        if (line == "###") {
            r += 0.6;
            return;
        }
        say(3, PrivacyFont::Legal, std::string(line));
        r += 0.8;
    };
    legal(salutation);
    for (const char* line : kLegal1) legal(line);
    r += 0.5;
    say(14.5, PrivacyFont::LegalHeading, kArticle7);
    r += 1;
    // Article 7 has 19 lines, which take 15.2 rows at 0.8 each.
    for (const char* line : kLegal2) legal(line);

    r += 0.5;
    say(20, PrivacyFont::Title, kConsentTitle);
    r += 2;
    say(3, PrivacyFont::Legal, kConsent1);
    r += 1;
    say(3, PrivacyFont::Legal, kConsent2);
    r += 2;
    // Place and date of signing: the company's town and the given day in Date's own format.
    say(3, PrivacyFont::Legal, Trim(c.citta) + ", li " + day.Format());
    r += 1;
    say(43, PrivacyFont::Block, kSignature);
    return page;
}

std::string FitText(std::string_view text, int maxWidth, const std::function<int(std::string_view)>& width) {
    // A text that already fits is returned whole, with no search.
    if (width(text) <= maxWidth) return std::string(text);
    // Widths grow with the length: the longest fitting beginning by halving.
    size_t lo = 0, hi = text.size();
    // Invariant: the first lo characters fit, and the empty start is assumed to fit. mid rounds
    // up, so each pass moves lo or hi. Example: 10 characters of which 6 fit: mid 5 fits, 8 does
    // not, 6 fits, 7 does not, giving 6. Widths must not shrink as the text grows, or the result
    // can be short.
    while (lo < hi) {
        const size_t mid = (lo + hi + 1) / 2;
        if (width(text.substr(0, mid)) <= maxWidth) lo = mid;
        else hi = mid - 1;
    }
    // Cuts by bytes, which are whole characters in the single-byte encoding the texts use.
    return std::string(text.substr(0, lo));
}

}  // namespace bruvano
