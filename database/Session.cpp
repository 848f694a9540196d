// SPDX-License-Identifier: MIT
#include "database/Session.h"

#include "database/EDBEngineError.h"
#include "platform/AsciiText.h"
#include "platform/Settings.h"
#include "platform/SystemInfo.h"

namespace zandrel {

// pxlib's checksum of a table password, the value a table stores in its header.
extern "C" unsigned long px_passwd_checksum(const char* password);

void CheckTablePassword(const std::string& password) {
  if (password.size() > kMaxTablePasswordLength)
    throw EDBEngineError("The table password is " + std::to_string(password.size()) +
                         " characters long; a table password has at most " +
                         std::to_string(kMaxTablePasswordLength));
}

uint32_t TSession::PasswordChecksum(const std::string& password) {
  CheckTablePassword(password);
  return uint32_t(px_passwd_checksum(password.c_str()));
}

void TSession::AddPassword(const std::string& password) {
  if (password.empty()) return;
  KeepSecretsOutOfCoreFiles();
  const uint32_t checksum = PasswordChecksum(password);
  for (const auto& known : passwords_)
    if (known.text == password) return;
  passwords_.push_back({password, checksum});
}

std::vector<std::string> TSession::GetAliasParams(const std::string& alias) const {
  const TSettings& settings = settings_ ? *settings_ : Settings();
  auto value = settings.Value(alias);
  if (!value) {
    // Most often the settings file is not where it was looked for: say which file that was.
    throw EDBEngineError("Unknown database alias: " + alias +
                         (settings.Path().empty()
                              ? " (no settings file was read; it is looked for at " + TSettings::DefaultPath() +
                                    ", or given with --config FILE)"
                              : " (it is not in the settings file " + settings.Path() + ")"));
  }
  // The settings file holds one parameter line per alias; an empty value is an alias
  // without parameters.
  if (value->empty()) return {};
  return {*value};
}

std::string TSession::AliasFolder(const std::string& alias) const {
  for (const auto& line : GetAliasParams(alias))
    if (StartsWithNoCase(line, "PATH=") && line.size() > 5) return line.substr(5);
  throw EDBEngineError("The database alias " + alias + " names no folder (PATH=...)");
}

bool TSession::HasPasswordFor(uint32_t checksum) const { return PasswordFor(checksum).has_value(); }

std::optional<std::string> TSession::PasswordFor(uint32_t checksum) const {
  for (const auto& known : passwords_)
    if (known.checksum == checksum) return known.text;
  return std::nullopt;
}

TSession& Session() {
  static TSession session;
  return session;
}

}  // namespace zandrel
