// The program's bbl_ functions: each forwards to the front end chosen at startup.
#include <atomic>

#include "frontend/bridge_forwarders.h"

namespace bb::frontend {
namespace {

std::atomic<const BridgeTable*> chosen{nullptr};

const BridgeTable& bridge() {
  const BridgeTable* table = chosen.load(std::memory_order_acquire);
  return table != nullptr ? *table : console_bridge();
}

}  // namespace

void use_bridge(const BridgeTable& table) { chosen.store(&table, std::memory_order_release); }

}  // namespace bb::frontend

BROOKBELL_DEFINE_BBL_FUNCTIONS(bb::frontend::bridge())
