// The compiled-in catalog document (see catalog_data.cc).
#pragma once

#include <string_view>

namespace bb {

// The catalog as JSON text: an object with the members en, ko, ja, es, pt, fr and de, in that
// order, each mapping every message key to its translation.
std::string_view catalog_document();

}  // namespace bb
