// printf-style formatting into a std::string; glibc rounds fixed-point output half to even
// from the exact binary value, which is the rounding our report and label formats need.
#pragma once

#include <cstdarg>
#include <string>

namespace quill {

std::string strprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same with the arguments of a variadic caller; `args` is left as vsnprintf leaves it.
std::string vstrprintf(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

}  // namespace quill
