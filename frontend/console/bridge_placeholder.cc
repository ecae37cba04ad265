// Stands in for a front end until the console front end lands: the command-line tools never
// reach these functions.
#include "frontend/bridge.h"

extern "C" const char* bbl_system_language(void) { return "en"; }
