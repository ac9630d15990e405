"""The headless runner under a memory limit far below what an unbounded read, match or recording
would take: a test that breaks it fails instead of taking the machine's memory."""
import os
import resource
import subprocess

MEMORY_LIMIT = 1 << 30
# AddressSanitizer reserves terabytes of address space up front, so a sanitized runner gets its
# limit from the sanitizer instead of from the address-space limit.
SANITIZED = os.environ.get("QUILLROW_SANITIZED") == "1"


def limit_memory():
    if not SANITIZED:
        resource.setrlimit(resource.RLIMIT_AS, (MEMORY_LIMIT, MEMORY_LIMIT))


def run_limited(exe, args, timeout, env=None):
    env = dict(os.environ if env is None else env)
    if SANITIZED:
        env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + f":hard_rss_limit_mb={MEMORY_LIMIT >> 20}"
    # A line that quotes bytes of a bad file may not be UTF-8: shown replaced, not a crash.
    return subprocess.run([exe, *args], capture_output=True, text=True, errors="replace", timeout=timeout,
                          preexec_fn=limit_memory, env=env)
