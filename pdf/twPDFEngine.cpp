// The engine adds nothing to TtwExPDFEngine; this unit checks that its
// header stands on its own.
#include "pdf/twPDFEngine.hpp"
