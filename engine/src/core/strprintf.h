// printf-style formatting into a std::string; glibc rounds fixed-point output half to even
// from the exact binary value, which is the rounding our report and label formats need.
#pragma once

#include <string>

namespace quill {

std::string strprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace quill
