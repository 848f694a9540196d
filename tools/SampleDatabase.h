// SPDX-License-Identifier: MIT
// A made-up brokerage database for trying the program and for tests: the insurer table and
// the quote header table in DIR/header, one general table per quote under DIR/quote in the
// office's folder scheme, all encrypted with the table password, and a settings file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zandrel {

struct TSampleOptions {
  int insurers = 8;
  int quotes = 500;
  // Encrypts every table when not empty.
  std::string password;
  uint64_t seed = 1;
  // The DR numbers to use instead of made-up ones (tests).
  std::vector<int> drNumbers;
  // Every this-many quotes one has no general table; 0 for none missing.
  int missingEvery = 29;
  // Where the settings file goes; empty for DIR/zandrel.ini.
  std::string settingsFile;
};

struct TSampleQuote {
  int drNo = 0;
  int insCode = 0;
  bool hasGeneralTable = true;
};

struct TSampleSummary {
  std::string headerFolder;
  std::string quoteFolder;
  std::string settingsFile;
  std::vector<std::string> insurerNames;  // by code - 1
  std::vector<TSampleQuote> quotes;       // in header-table order
  int generalTables = 0;
};

// The general-table fields of one quote's contact.
struct TSampleContact {
  int drNo = 0;
  std::string insurer, firstName, lastName, title, eMail;
  std::string phoneCode1, phone1, phoneCode2, phone2, cellCode, cellPhone;
  std::string vehicleMake, sumInsured, inceptionDate;
  int branch = 1;
};

// Contacts made one at a time by the rules the database's general tables are written with
// (names, insurers, numbers and rising DR numbers vary as there), without writing any file:
// for benchmarks that need realistic rows of any count without holding them.
class TSampleContacts {
 public:
  explicit TSampleContacts(uint64_t seed = 1, int insurers = 8);
  ~TSampleContacts();
  TSampleContact Next();
  // Back to the first contact.
  void Restart();

 private:
  struct State;
  uint64_t seed_;
  int insurers_;
  std::unique_ptr<State> state_;
};

// Writes the database into dir (created when missing). Throws EDatabaseError or
// std::runtime_error on failure.
TSampleSummary WriteSampleDatabase(const std::string& dir, const TSampleOptions& options);

// The general table of a quote: folder/<first six of the padded number>/<number>/G<2nd to 8th>.DB.
std::string SampleGeneralTablePath(const std::string& quoteFolder, int drNo);

}  // namespace zandrel
