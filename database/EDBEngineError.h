// SPDX-License-Identifier: MIT
// The database engine's own error kind: every failure of a table, a query or the session.
// Callers that skip a quote catch exactly this kind; everything else reaches the default handler.
#pragma once

#include "platform/DataSet.h"

namespace zandrel {

class EDBEngineError : public EDatabaseError {
 public:
  using EDatabaseError::EDatabaseError;
};

}  // namespace zandrel
