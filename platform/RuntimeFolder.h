// SPDX-License-Identifier: MIT
// Qt keeps per-session files in $XDG_RUNTIME_DIR and warns on standard error when a session
// has none (containers, su, cron, a fresh chroot). Every program of ours calls this first.
#pragma once

namespace zandrel {

// Points XDG_RUNTIME_DIR at a private folder (mode 0700, ours, not a link) when it is unset.
void UsePrivateRuntimeFolder();

}  // namespace zandrel
