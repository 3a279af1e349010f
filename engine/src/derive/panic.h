// A panic of the derive: raised for a union and for broken internal
// invariants, handed to the host as the message to panic with.
#pragma once

#include <string>

namespace velm::derive {

struct DerivePanic {
  std::string message;
};

}  // namespace velm::derive
