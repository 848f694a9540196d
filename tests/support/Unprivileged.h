// SPDX-License-Identifier: MIT
// Permission tests mean nothing as root, which reads and writes everything; CI runs as root. For
// the life of this object the process acts as the unprivileged user "nobody" (only its effective
// ids change, so the destructor can take root back). As any other user it does nothing.
#pragma once

#include <pwd.h>
#include <unistd.h>

#include <stdexcept>

class TUnprivileged {
 public:
  TUnprivileged() {
    if (geteuid() != 0) return;
    const passwd* nobody = getpwnam("nobody");
    if (!nobody || setegid(nobody->pw_gid) != 0 || seteuid(nobody->pw_uid) != 0)
      throw std::runtime_error("cannot act as the user nobody");
    dropped_ = true;
  }
  ~TUnprivileged() {
    if (dropped_ && (seteuid(0) != 0 || setegid(0) != 0)) std::terminate();
  }
  TUnprivileged(const TUnprivileged&) = delete;
  TUnprivileged& operator=(const TUnprivileged&) = delete;

 private:
  bool dropped_ = false;
};
