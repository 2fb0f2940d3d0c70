#include "host/error.h"

#include <stdexcept>

namespace lv::host {

void bad_result_access() { throw std::logic_error("lor-vex: a parse result was read as what it does not hold"); }

}  // namespace lv::host
