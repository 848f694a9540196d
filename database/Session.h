// SPDX-License-Identifier: MIT
// The default database session: the table passwords, the keep-connections flag and the
// aliases, whose parameter lines come from the settings file (Fenwa_Header=PATH=/folder).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zandrel {

class TSettings;

// The longest table password the Paradox library takes; a longer one overruns its buffers, so
// it is refused before the library sees it.
constexpr size_t kMaxTablePasswordLength = 255;
// Throws EDBEngineError when the password is too long for a table.
void CheckTablePassword(const std::string& password);

class TSession {
 public:
  // Registers a table password. Only its checksum is compared with a table's; the text is
  // kept solely so that a table emptied by the program can be re-encrypted with it.
  void AddPassword(const std::string& password);
  void RemoveAllPasswords() { passwords_.clear(); }

  bool KeepConnections() const { return keepConnections_; }
  void SetKeepConnections(bool keep) { keepConnections_ = keep; }

  // The alias's parameter lines ("PATH=/folder"). Throws EDBEngineError for an unknown alias.
  std::vector<std::string> GetAliasParams(const std::string& alias) const;
  // The folder of an alias: the value of its PATH parameter. Throws EDBEngineError when the
  // alias is unknown or names no folder.
  std::string AliasFolder(const std::string& alias) const;

  // True when a registered password has the checksum stored in a table's header.
  bool HasPasswordFor(uint32_t checksum) const;
  std::optional<std::string> PasswordFor(uint32_t checksum) const;

  // The settings the aliases are read from; the process's settings unless a test sets others.
  void SetSettings(const TSettings* settings) { settings_ = settings; }

  static uint32_t PasswordChecksum(const std::string& password);

 private:
  struct TPassword {
    std::string text;
    uint32_t checksum;
  };
  std::vector<TPassword> passwords_;
  bool keepConnections_ = false;
  const TSettings* settings_ = nullptr;
};

TSession& Session();

}  // namespace zandrel
