// SPDX-License-Identifier: MIT
#include "tools/SampleDatabase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <iterator>
#include <stdexcept>
#include <string_view>

#include "database/ParadoxFile.h"
#include "database/Session.h"
#include "platform/Files.h"
#include "platform/AsciiText.h"

namespace zandrel {

using paradox::TFieldInfo;

namespace {

// A small generator of our own, so that a seed gives the same database on every machine.
class TRandom {
 public:
  // The seed is spread over all 64 bits first, so that neighbouring seeds such as 1 and 2 start
  // far apart. Unsigned arithmetic wraps by definition, which keeps the result the same on every
  // platform.
  explicit TRandom(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
  // The state moves on by a fixed step, and the value returned is a scrambled copy of it. The
  // scrambling never feeds back into state_, so the sequence depends on the seed and the number of
  // draws alone.
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Gives 0 to n - 1. n must be at least 1, as zero would divide by zero.
  int Below(int n) { return int(Next() % uint64_t(n)); }
  // Takes one draw whatever the outcome: 0 is never true and 100 always is.
  bool Chance(int percent) { return Below(100) < percent; }
  template <class T, size_t N>
  const T& Pick(const T (&items)[N]) { return items[Below(int(N))]; }
  // Takes one draw for each digit and may begin with zeros, which is why the result is text and
  // not a number.
  std::string Digits(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += char('0' + Below(10));
    return text;
  }

 private:
  uint64_t state_;
};

// Order matters: insurer code 1 takes the first name, code 2 the second. Moving an entry renames
// insurers in every database made from a given seed.
const char* const kInsurers[] = {
    "Cresthaven Insurance", "Blue Ridge Assurance", "Assurances Mériel", "Karoo Mutual",
    "Harbourline General", "Protea Underwriters", "Northgate Indemnity", "Société Vaudoise du Sud",
    "Aloe Risk Partners", "Groot Rivier Versekering", "Meridian Shield", "Kestrel Cover Co",
    "Umhlanga Life & General", "Fynbos Insurance Brokers Guild", "Citadel Re-Insurance Group Limited",
    "Bergvliet Mutual"};
// Pick draws an index within the list's length, so adding, removing or moving an entry here or in
// the lists below changes what a seed produces.
const char* const kFirstNames[] = {
    "Thandiwe", "Pieter", "José", "Zoë", "Renée", "Johan", "Nomvula", "Søren", "François",
    "Anaïs", "Chloé", "Jürgen", "Sipho", "Lerato", "Hendrik", "Priya", "Ayesha", "Ronan",
    "Maximiliano-José", "Bongani", "Elsabé", "Marguerite-Hélène", "Themba", "Annelie"};
const char* const kLastNames[] = {
    "van der Merwe", "Müller", "O'Brien", "Nkosi", "Dubois", "Ferreira", "Gonçalves", "Naidoo",
    "Smith", "Botha", "Mokoena", "Pillay", "Du Plessis", "Håkansson", "Fotheringham-Whittingstall",
    "Zuma", "Le Roux", "Ndlovu", "Pretorius", "Kruger", "Schäfer", "Venter"};
const char* const kMailHosts[] = {"mail.co.za", "webmail.example.com", "telkomsa.example.net",
                                  "brokerage-clients.example.org", "gmail.example.com"};
// The longest code, "+27 21", just fills the six characters of Cust_Phone_Code_1.
const char* const kAreaCodes[] = {"011", "012", "021", "031", "041", "051", "(016)", "+27 21"};
const char* const kCellCodes[] = {"082", "083", "072", "084", "076", "+2782"};
const char* const kTitles[] = {"Mr", "Mrs", "Ms", "Dr", "Prof"};
const char* const kMakes[] = {"Toyota", "Volkswagen", "Ford", "Nissan", "Mercedes-Benz", "BMW"};

// Mail-box names keep ASCII letters only, as addresses do; accented letters lose their accent
// (Zoë writes zoe, Søren soren) rather than the letter.
std::string MailName(const std::string& text) {
  // The keys are UTF-8 sequences of more than one byte, so they are compared as strings and not as
  // single characters. The capitals at the end map straight to small plain letters.
  static const std::pair<std::string_view, std::string_view> kPlain[] = {
      {"á", "a"}, {"à", "a"}, {"â", "a"}, {"ä", "a"}, {"å", "a"}, {"ã", "a"}, {"æ", "ae"},
      {"ç", "c"}, {"é", "e"}, {"è", "e"}, {"ê", "e"}, {"ë", "e"}, {"í", "i"}, {"ì", "i"},
      {"î", "i"}, {"ï", "i"}, {"ñ", "n"}, {"ó", "o"}, {"ò", "o"}, {"ô", "o"}, {"ö", "o"},
      {"õ", "o"}, {"ø", "o"}, {"ú", "u"}, {"ù", "u"}, {"û", "u"}, {"ü", "u"}, {"ý", "y"},
      {"ß", "ss"}, {"Á", "a"}, {"É", "e"}, {"Ö", "o"}, {"Ø", "o"}, {"Ü", "u"}};
  const std::string lower = AsciiLowered(text);
  std::string out;
  for (size_t i = 0; i < lower.size();) {
    // Works byte by byte. Blanks and apostrophes match neither the letters nor the table and drop
    // out, so "van der Merwe" gives "vandermerwe", while the hyphen of a double name stays.
    const char c = lower[i];
    if ((c >= 'a' && c <= 'z') || c == '-') {
      out += c;
      ++i;
      continue;
    }
    bool replaced = false;
    for (const auto& [accented, plain] : kPlain) {
      if (std::string_view(lower).substr(i, accented.size()) == accented) {
        out += plain;
        // Steps over the whole sequence; moving by one byte would leave the second half of the
        // letter to be looked at on its own.
        i += accented.size();
        replaced = true;
        break;
      }
    }
    // An unknown byte is dropped. The step is also what lets the loop end.
    if (!replaced) ++i;
  }
  return out;
}

// Fills up to eight digits with zeros and never shortens: 1234 gives "00001234", but 123456789
// keeps its nine digits.
std::string Pad8(int drNo) {
  std::string text = std::to_string(drNo);
  if (text.size() < 8) text.insert(0, 8 - text.size(), '0');
  return text;
}

// The parent must exist already. A name that is there already is no error, because many quotes
// share an outer folder and a database may be written into an existing one. The process's umask
// narrows the mode 0777.
void MakeFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST)
    throw std::runtime_error("Cannot create the folder " + path + ": " + std::strerror(errno));
}

void MakeFolders(const std::string& path) {
  // The search starts at 1 so that the leading slash of an absolute path does not yield an empty
  // name. "/a/b/c" makes "/a", then "/a/b", and the last part after the loop.
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
    MakeFolder(path.substr(0, slash));
  MakeFolder(path);
}

// An alpha field's size is chosen by the caller, while the types given to Fixed have theirs
// settled by the file layer.
TFieldInfo Alpha(const char* name, int size) { return {name, paradox::kAlpha, size, 0}; }
TFieldInfo Fixed(const char* name, paradox::TFieldCode type) {
  return {name, type, paradox::FixedFieldSize(type), 0};
}

// One table written straight through the file layer: the generator makes a hundred thousand
// of them, and a table object per file would open each one three times.
class TTableWriter {
 public:
  // Creates the file and sizes the record buffer from the header it was given. For each row, call
  // Set or SetInteger in whatever order suits, then Post; call Close after the last row.
  TTableWriter(const std::string& path, std::vector<TFieldInfo> fields, const std::string& password)
      : file_(paradox::TParadoxFile::Create(path, fields, password)) {
    record_.assign(size_t(file_->Header().recordSize), '\0');
  }
  void Set(std::string_view name, std::string_view value) {
    paradox::SetFieldText(Field(name), record_.data(), value, file_->Header().codePage);
  }
  // For whole-number fields, including the auto-increment one, whose value the caller supplies
  // itself here.
  void SetInteger(std::string_view name, int64_t value) {
    paradox::SetFieldInteger(Field(name), record_.data(), value);
  }
  // Clearing the buffer keeps a field left unset in the next row from repeating this row's value.
  // assign with the same size keeps the record length intact.
  void Post() {
    file_->AppendRecord(record_);
    record_.assign(record_.size(), '\0');
  }
  void Close() { file_->Close(); }

 private:
  // Searches by name, so callers need not follow the order of the fields in the file. A name the
  // table lacks is a mistake in this source and therefore a logic_error.
  const TFieldInfo& Field(std::string_view name) {
    for (const auto& field : file_->Header().fields)
      if (field.name == name) return field;
    throw std::logic_error("sample table has no field " + std::string(name));
  }
  std::unique_ptr<paradox::TParadoxFile> file_;
  // The bytes of the row being built, as long as the header's recordSize between calls. Fields not
  // set yet are zero bytes.
  std::string record_;
};

// Takes three draws: a year from 2003 to 2006, a month and a day. Days stop at 28 so that the date
// exists in every month. Draws of 2, 2 and 6 give "2005-03-07".
std::string Date(TRandom& random) {
  const int year = 2003 + random.Below(4);
  const int month = 1 + random.Below(12);
  const int day = 1 + random.Below(28);
  return std::to_string(year) + (month < 10 ? "-0" : "-") + std::to_string(month) +
         (day < 10 ? "-0" : "-") + std::to_string(day);
}

// Insurers past the list's end repeat its names with a number.
std::string InsurerName(int code) {
  // Codes start at 1. With 16 names, code 17 comes round to index 0 and gets 16 / 16 + 1 = 2,
  // giving "Cresthaven Insurance 2"; code 33 gets 3.
  std::string name = kInsurers[size_t(code - 1) % std::size(kInsurers)];
  if (code > int(std::size(kInsurers))) name += " " + std::to_string((code - 1) / int(std::size(kInsurers)) + 1);
  return name;
}

// The random draws stay in this order: a seed must keep giving the same database.
TSampleContact MakeContact(TRandom& random, int drNo, const std::string& insurer) {
  TSampleContact contact;
  contact.drNo = drNo;
  contact.insurer = insurer;
  contact.firstName = random.Pick(kFirstNames);
  contact.lastName = random.Pick(kLastNames);
  contact.title = random.Pick(kTitles);
  // About 8 contacts in 100 have no e-mail. Skipping the block also skips its draws, so changing a
  // percentage alters everything drawn afterwards, not just this field.
  if (!random.Chance(8)) {
    // Some addresses are longer than the extract's thirty characters.
    std::string mail = MailName(contact.firstName) + "." + MailName(contact.lastName);
    if (random.Chance(15)) mail += ".accounts-department";
    contact.eMail = mail + "@" + random.Pick(kMailHosts);
  }
  contact.phoneCode1 = random.Pick(kAreaCodes);
  // Now and then a number has five digits; with "555 " that makes nine characters, within the ten
  // of Cust_Phone_1.
  contact.phone1 = "555 " + random.Digits(random.Chance(5) ? 5 : 4);
  // Code and number are filled together or both left empty, and WriteGeneralTable relies on this
  // when it tests the code alone.
  if (random.Chance(60)) {
    contact.phoneCode2 = random.Pick(kAreaCodes);
    contact.phone2 = "555 " + random.Digits(4);
  }
  if (random.Chance(85)) {
    contact.cellCode = random.Pick(kCellCodes);
    contact.cellPhone = "555 " + random.Digits(4);
  }
  contact.vehicleMake = random.Pick(kMakes);
  // From 20000 to 419000 in steps of 1000.
  contact.sumInsured = std::to_string(20000 + random.Below(400) * 1000);
  contact.inceptionDate = Date(random);
  contact.branch = 1 + random.Below(9);
  return contact;
}

void WriteGeneralTable(const std::string& path, const TSampleContact& contact, const std::string& password) {
  // Writes a table of exactly one row. The fields stand in another order than the extract's
  // columns, so a reader has to find them by name.
  TTableWriter table(path,
                     {Alpha("Quote_Ref", 12), Alpha("Cust_E_Mail", 50), Alpha("Client_Last_Name", 30),
                      Alpha("Client_First_Name", 20), Alpha("Cust_Title", 6), Alpha("Ins_Co_Name", 40),
                      Alpha("Cust_Phone_Code_1", 6), Alpha("Cust_Phone_1", 10),
                      Alpha("Cust_Phone_Code_2", 6), Alpha("Cust_Phone_2", 10),
                      Alpha("Cust_Cell_Code", 6), Alpha("Cust_Cell_Phone", 10),
                      Alpha("Vehicle_Make", 20), Fixed("Sum_Insured", paradox::kNumber),
                      Fixed("Inception_Date", paradox::kDate), Fixed("DR_No", paradox::kLong),
                      Fixed("Branch", paradox::kShort)},
                     password);
  table.Set("Quote_Ref", "Q" + std::to_string(contact.drNo));
  table.Set("Client_First_Name", contact.firstName);
  table.Set("Client_Last_Name", contact.lastName);
  table.Set("Cust_Title", contact.title);
  table.Set("Ins_Co_Name", contact.insurer);
  // A missing e-mail, second phone or cell phone is not set at all, so its field keeps the zero
  // bytes of the cleared record.
  if (!contact.eMail.empty()) table.Set("Cust_E_Mail", contact.eMail);
  table.Set("Cust_Phone_Code_1", contact.phoneCode1);
  table.Set("Cust_Phone_1", contact.phone1);
  if (!contact.phoneCode2.empty()) {
    table.Set("Cust_Phone_Code_2", contact.phoneCode2);
    table.Set("Cust_Phone_2", contact.phone2);
  }
  if (!contact.cellCode.empty()) {
    table.Set("Cust_Cell_Code", contact.cellCode);
    table.Set("Cust_Cell_Phone", contact.cellPhone);
  }
  table.Set("Vehicle_Make", contact.vehicleMake);
  table.SetInteger("DR_No", contact.drNo);
  table.Set("Sum_Insured", contact.sumInsured);
  table.Set("Inception_Date", contact.inceptionDate);
  table.SetInteger("Branch", contact.branch);
  table.Post();
  table.Close();
}

}  // namespace

struct TSampleContacts::State {
  // Everything that moves as contacts are handed out. Replacing this object is therefore enough to
  // start again.
  explicit State(uint64_t seed) : random(seed) {}
  TRandom random;
  int dr = 1000;
};

// At least one insurer is assumed, since Below cannot take zero; WriteSampleDatabase refuses such
// a count instead.
TSampleContacts::TSampleContacts(uint64_t seed, int insurers) : seed_(seed), insurers_(std::max(1, insurers)) {
  Restart();
}

// Defined here because destroying the state needs the full definition of State, which only this
// source has.
TSampleContacts::~TSampleContacts() = default;

// Builds the state afresh from the kept seed, so Next repeats the same contacts from the first one
// on.
void TSampleContacts::Restart() { state_ = std::make_unique<State>(seed_); }

TSampleContact TSampleContacts::Next() {
  TRandom& random = state_->random;
  // Steps of 1 to 3 leave gaps but never repeat a number; the first contact gets 1001, 1002 or
  // 1003.
  state_->dr += 1 + random.Below(3);
  // Half of the draws go to the first three insurers and half to all of them. With five insurers,
  // code 1 comes up in about 27 of 100 cases (50/3 + 50/5) and code 5 in 10. The min keeps a list
  // shorter than three from yielding a code past its end.
  const int insCode =
      1 + (random.Chance(50) ? random.Below(std::min(3, insurers_)) : random.Below(insurers_));
  return MakeContact(random, state_->dr, InsurerName(insCode));
}

std::string SampleGeneralTablePath(const std::string& quoteFolder, int drNo) {
  // 1234 is padded to "00001234" and gives "000012/1234/G0001234.DB". 123456789 gives
  // "123456/123456789/G2345678.DB": the file name lacks the last digit, but the folder above
  // carries the full number and keeps such tables apart.
  const std::string padded = Pad8(drNo);
  return quoteFolder + "/" + padded.substr(0, 6) + "/" + std::to_string(drNo) + "/G" + padded.substr(1, 7) + ".DB";
}

TSampleSummary WriteSampleDatabase(const std::string& dir, const TSampleOptions& options) {
  // The options are checked before anything is made on disk. Zero quotes are allowed and give a
  // header table without rows, unless drNumbers lists some.
  if (options.insurers < 1 || options.quotes < 0) throw std::invalid_argument("need at least one insurer");
  CheckTablePassword(options.password);
  // One generator serves the insurers, the DR numbers and the quotes in turn, so an extra draw in
  // an early step changes all the later ones.
  TRandom random(options.seed);
  TSampleSummary summary;
  // The settings file names the folders, so they must not depend on where it is used from.
  std::string root = std::filesystem::absolute(dir).lexically_normal().string();
  // lexically_normal keeps a trailing slash, which would double up in the paths below. The root
  // folder "/" itself is left alone.
  if (root.size() > 1 && root.back() == '/') root.pop_back();
  summary.headerFolder = root + "/header";
  summary.quoteFolder = root + "/quote";
  summary.settingsFile = options.settingsFile.empty()
                             ? root + "/zandrel.ini"
                             : std::filesystem::absolute(options.settingsFile).lexically_normal().string();
  // This makes the root on the way, so the quote folder needs only a single step.
  MakeFolders(summary.headerFolder);
  MakeFolder(summary.quoteFolder);

  // Insurers, coded 1..N as the auto-increment field numbers them.
  TTableWriter insurers(summary.headerFolder + "/Ins_Co_Details.DB",
                        {Fixed("Ins_Code", paradox::kAutoInc), Alpha("Short_Name", 10), Alpha("Ins_Co_Name", 30),
                         Alpha("Contact_Person", 30), Alpha("Phone", 15), Fixed("Commission_Pct", paradox::kNumber),
                         Fixed("Active", paradox::kLogical)},
                        options.password);
  for (int code = 1; code <= options.insurers; ++code) {
    const std::string name = InsurerName(code);
    // Stored in code order: the name for code c is at index c - 1, which is how the quotes look it
    // up.
    summary.insurerNames.push_back(name);
    insurers.SetInteger("Ins_Code", code);
    insurers.Set("Short_Name", AsciiLowered(name).substr(0, 8));
    insurers.Set("Ins_Co_Name", name);
    insurers.Set("Contact_Person", std::string(random.Pick(kFirstNames)) + " " + random.Pick(kLastNames));
    // At its longest, "+27 21" with " 555 " and four digits, this is exactly the 15 characters of
    // the field.
    insurers.Set("Phone", std::string(random.Pick(kAreaCodes)) + " 555 " + random.Digits(4));
    insurers.Set("Commission_Pct", std::to_string(5 + random.Below(15)) + ".5");
    insurers.Set("Active", random.Chance(90) ? "True" : "False");
    insurers.Post();
  }
  insurers.Close();

  // Quotes: rising DR numbers with gaps, the last one of nine digits.
  std::vector<int> drNumbers = options.drNumbers;
  if (drNumbers.empty()) {
    int dr = 1000;
    for (int i = 0; i < options.quotes; ++i) {
      dr += 1 + random.Below(3);
      // The i > 0 leaves a single quote with its small number. The draw above is taken for the
      // last quote too, though its result is not used.
      drNumbers.push_back(i + 1 == options.quotes && i > 0 ? 123456789 : dr);
    }
  }
  TTableWriter head(summary.headerFolder + "/Fenwa_Head.DB",
                    {Fixed("Quote_Date", paradox::kDate), Fixed("DR_No", paradox::kLong), Alpha("Client_Name", 40),
                     Fixed("Ins_Code", paradox::kLong), Fixed("Premium", paradox::kCurrency), Alpha("Status", 1)},
                    options.password);
  for (size_t i = 0; i < drNumbers.size(); ++i) {
    TSampleQuote quote;
    quote.drNo = drNumbers[i];
    // A few insurers carry most of the business.
    quote.insCode = 1 + (random.Chance(50) ? random.Below(std::min(3, options.insurers)) : random.Below(options.insurers));
    // With missingEvery at 10, the 10th, 20th and 30th quotes get no table; zero or less gives
    // every quote one.
    quote.hasGeneralTable = options.missingEvery <= 0 || (i + 1) % size_t(options.missingEvery) != 0;
    head.Set("Quote_Date", Date(random));
    head.SetInteger("DR_No", quote.drNo);
    head.Set("Client_Name", std::string(random.Pick(kLastNames)) + " family");
    head.SetInteger("Ins_Code", quote.insCode);
    head.Set("Premium", std::to_string(150 + random.Below(2000)) + ".25");
    head.Set("Status", random.Chance(70) ? "A" : "Q");
    head.Post();

    const std::string path = SampleGeneralTablePath(summary.quoteFolder, quote.drNo);
    const std::string folder = path.substr(0, path.rfind('/'));
    // The outer folder is shared by numbers with the same first six padded digits: 1234 and 1250
    // both go into "000012". Both folders are made even for a quote without a table, so there the
    // table is missing from a folder that exists.
    MakeFolder(folder.substr(0, folder.rfind('/')));
    MakeFolder(folder);
    if (quote.hasGeneralTable) {
      // The name comes from the same insCode that went into the header row, so the two tables
      // agree. A quote without a table makes no contact and spends no draws on one.
      WriteGeneralTable(path, MakeContact(random, quote.drNo, summary.insurerNames[size_t(quote.insCode - 1)]),
                        options.password);
      ++summary.generalTables;
    }
    summary.quotes.push_back(quote);
  }
  head.Close();

  std::string text = "# A sample brokerage database made by zandrel sample-db.\n"
                     "Fenwa_Header=PATH=" + summary.headerFolder + "\n"
                     "Fenwa_Quote=PATH=" + summary.quoteFolder + "\n";
  // Without a password the line is left out altogether rather than written with an empty value.
  if (!options.password.empty()) text += "TablePassword=" + options.password + "\n";
  text += "SupportContact=the office administrator on 555 0100\n";
  // The settings file holds the table password: a new private file takes the name, so nothing
  // planted there (a link, a pipe) ever receives it.
  try {
    WriteFileAtomically(summary.settingsFile, text, TOutputFile::TTarget::kFileOnly, 0600);
  } catch (const EFileError& error) {
    // Turned into the same kind of error MakeFolder throws, with the settings file named. The
    // tables are complete by then and stay on disk.
    throw std::runtime_error("Cannot write the settings file " + std::string(error.what()));
  }
  return summary;
}

}  // namespace zandrel
