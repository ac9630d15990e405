// Standard error captured by a test while the program writes it through its own writer
// (core/diagnostics.h).
#pragma once

#include <gtest/gtest.h>

#include "core/diagnostics.h"
#include "core/stuck_test_fixture.h"

namespace quill::test {

// GoogleTest's capture points standard error at a file, and the writer follows the stream to its
// new place only once nothing is queued: text still queued for the old place (the test runner's
// pipe, read a little late) would reach it after the capture began, and later lines with it. So
// what is queued is written out first.
inline void capture_stderr() {
    (void)standard_error_stream().flush(STUCK_AFTER);
    ::testing::internal::CaptureStderr();
}

}  // namespace quill::test
