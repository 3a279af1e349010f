// A panic of the derive: raised for a union and for broken internal
// invariants, handed to the host as the message to panic with.
#pragma once

#include "syntax/text.h"

namespace velm::derive {

struct DerivePanic {
  syntax::Text message;
};

}  // namespace velm::derive
