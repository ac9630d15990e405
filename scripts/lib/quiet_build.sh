# Sourced by the checks that build: a build that is quiet when it works, and on failure shows the
# compiler's and linker's errors, not the progress lines.
# Usage: quiet_build WHAT BUILD_DIR [cmake --build options...]; prints "WHAT failed" on failure.
quiet_build() {
  local what=$1 log
  shift
  if ! log=$(cmake --build "$@" 2>&1); then
    printf '%s\n' "$log" | grep -v '^\[[0-9]*/[0-9]*\] ' | tail -n 60 || true
    echo "$what failed"
    return 1
  fi
}
