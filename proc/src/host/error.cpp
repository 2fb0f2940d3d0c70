/*
 * Begins and ends an Error's lifetime in a Result's union by placement new and destructor call; a
 * moved-from source must still be destroyed.
 */
#include "host/error.h"

#include <new>
#include <stdexcept>
#include <utility>

namespace lv::host {

void move_error(void* to, Error& from) noexcept { ::new (to) Error(std::move(from)); }
void copy_error(void* to, const Error& from) { ::new (to) Error(from); }
void destroy_error(Error& e) noexcept { e.~Error(); }

void bad_result_access() { throw std::logic_error("lor-vex: a parse result was read as what it does not hold"); }

}  // namespace lv::host
