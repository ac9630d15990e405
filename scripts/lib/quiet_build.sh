# Sourced by the checks that build: a build that is quiet when it works, and otherwise shows the
# compiler's and linker's messages, not the progress lines: its errors on failure, its warnings
# when it works all the same (so a warning is seen, never hidden by a passing build).
# Usage: quiet_build WHAT BUILD_DIR [cmake --build options...]; prints "WHAT failed" on failure.
quiet_build() {
  local what=$1 log
  shift
  if ! log=$(cmake --build "$@" 2>&1); then
    printf '%s\n' "$log" | grep -v '^\[[0-9]*/[0-9]*\] ' | tail -n 60 || true
    echo "$what failed"
    return 1
  fi
  if printf '%s\n' "$log" | grep -q 'warning:'; then
    printf '%s\n' "$log" | grep -v '^\[[0-9]*/[0-9]*\] ' | tail -n 60 || true
    echo "$what: built, with the compiler warnings above"
  fi
}
