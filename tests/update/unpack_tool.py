#!/usr/bin/env python3
"""quillrow-unpack-update from outside: archives made by Python's zipfile beside a program path,
the printed line and exit code, modes under the caller's umask, a hostile name, programs of
another machine, width or byte order refused, wrong use.

Usage: unpack_tool.py path/to/quillrow-unpack-update"""

import os
import stat
import subprocess
import sys
import tempfile
import zipfile

TOOL = sys.argv[1]
failures = []
passed = []


def check(cond, what):
    (passed if cond else failures).append(what)
    print(("ok   " if cond else "FAIL ") + what)


def run(args, umask=0o022):
    return subprocess.run([TOOL] + args, capture_output=True, text=True, timeout=60,
                          preexec_fn=lambda: os.umask(umask))


def add(z, name, data, mode=None):
    info = zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0))
    info.compress_type = zipfile.ZIP_DEFLATED
    info.create_system = 3
    info.external_attr = (mode << 16) if mode is not None else 0
    z.writestr(info, data)


def mode_of(path):
    return stat.S_IMODE(os.lstat(path).st_mode)


def bundle_update():
    with tempfile.TemporaryDirectory() as top:
        exe = os.path.join(top, "B.app", "Contents", "MacOS", "quillrow-rts")
        os.makedirs(os.path.dirname(exe))
        with open(exe, "w") as f:
            f.write("installed")
        with zipfile.ZipFile(os.path.join(top, "QuillrowRTS-update.zip"), "w") as z:
            add(z, "B.app/Contents/MacOS/quillrow-rts", "#!/bin/sh\nnew program", 0o100700)
            add(z, "B.app/Contents/Resources/notes.txt", "no mode recorded")
            add(z, "X/../B.app/Contents/MacOS/quillrow-rts", "hostile")
            add(z, "B.app/Contents/Resources/suid", "masked", 0o104777)
        r = run([exe], umask=0o077)
        staging = os.path.join(top, "B.app.new")
        check(r.returncode == 0 and r.stdout == "ready " + staging + "\n", f"bundle: ready line (got {r.returncode} {r.stdout!r})")
        with open(os.path.join(staging, "Contents/MacOS/quillrow-rts")) as f:
            check(f.read() == "#!/bin/sh\nnew program", "bundle: the program is staged")
        with open(exe) as f:
            check(f.read() == "installed", "bundle: a name climbing out after the bundle folder is skipped")
        check(mode_of(os.path.join(staging, "Contents/MacOS/quillrow-rts")) == 0o755, "bundle: the program is 0755")
        check(mode_of(os.path.join(staging, "Contents/Resources/notes.txt")) == 0o600,
              "bundle: a file without a recorded mode follows the caller's umask")
        check(mode_of(os.path.join(staging, "Contents/Resources/suid")) == 0o777, "bundle: modes masked to 0777")
        check(not os.path.exists(os.path.join(top, "QuillrowRTS-update.zip")), "bundle: the archive is deleted")


def folder_update_and_errors():
    with tempfile.TemporaryDirectory() as top:
        exe = os.path.join(top, "quillrow.exe")
        archive = os.path.join(top, "QuillrowRTS-update.zip")
        r = run([exe])
        check(r.returncode == 1 and r.stdout == "error Can't open zip: No such file or directory\n",
              f"missing archive (got {r.returncode} {r.stdout!r})")
        with open(archive, "wb") as f:
            f.write(b"PK" + b"\0" * 100)
        r = run([exe])
        check(r.returncode == 1 and r.stdout == "error Invalid zip: no end of central directory record\n",
              f"not a zip (got {r.returncode} {r.stdout!r})")
        with zipfile.ZipFile(archive, "w") as z:
            add(z, "sdk/quillrow_sdk.py", "sdk")
        r = run([exe])
        check(r.returncode == 1 and r.stdout == "error Invalid zip: the update holds no quillrow.exe\n",
              f"no program (got {r.returncode} {r.stdout!r})")
        with zipfile.ZipFile(archive, "w") as z:
            add(z, "quillrow.exe", "MZ")
        r = run([exe])
        check(r.returncode == 1
              and r.stdout == "error Invalid zip: the update's quillrow.exe is not a program this system can start\n",
              f"a program of another system (got {r.returncode} {r.stdout!r})")
        with zipfile.ZipFile(archive, "w") as z:
            add(z, "quillrow.exe", "#!/bin/sh\n")
            add(z, "bots/a.py", "bot")
        r = run([exe])
        staging = os.path.join(top, "_update_staging")
        check(r.returncode == 0 and r.stdout == "ready " + staging + "\n", f"folder: ready line (got {r.stdout!r})")
        check(mode_of(os.path.join(staging, "quillrow.exe")) == 0o755, "folder: the program is 0755")
        check(os.path.isfile(os.path.join(staging, "bots", "a.py")), "folder: names kept whole")


def own_elf_header():
    with open(TOOL, "rb") as f:
        return f.read(64)


def with_bytes(head, at, data):
    return head[:at] + data + head[at + len(data):]


def programs_of_other_kinds():
    """Programs this system could never start are refused at unpacking: the install untouched,
    nothing made ready; the tool's own header is taken."""
    own = own_elf_header()
    machine = int.from_bytes(own[18:20], "little")
    other = 183 if machine == 62 else 62  # aarch64 against x86-64
    cases = [
        ("this machine's ELF header", own, True),
        ("an ELF of another machine", with_bytes(own, 18, other.to_bytes(2, "little")), False),
        ("a 32-bit ELF", with_bytes(own, 4, b"\x01"), False),
        ("an ELF of the other byte order", with_bytes(own, 5, b"\x02"), False),
        ("the ELF magic and zeros", b"\x7fELF" + bytes(60), False),
    ]
    if sys.platform.startswith("linux"):
        cases.append(("a 64-bit Mach-O on Linux", b"\xcf\xfa\xed\xfe" + (0x0100000C).to_bytes(4, "little") + bytes(24), False))
    for what, program, runs in cases:
        with tempfile.TemporaryDirectory() as top:
            exe = os.path.join(top, "B.app", "Contents", "MacOS", "quillrow-rts")
            os.makedirs(os.path.dirname(exe))
            with open(exe, "w") as f:
                f.write("installed")
            with zipfile.ZipFile(os.path.join(top, "QuillrowRTS-update.zip"), "w") as z:
                add(z, "B.app/Contents/MacOS/quillrow-rts", program + bytes(200), 0o100755)
            r = run([exe])
            want = ("ready " + os.path.join(top, "B.app.new") + "\n" if runs else
                    "error Invalid zip: the update's Contents/MacOS/quillrow-rts is not a program this system can start\n")
            check(r.returncode == (0 if runs else 1) and r.stdout == want, f"{what}: {want.strip()!r} (got {r.returncode} {r.stdout!r})")
            with open(exe) as f:
                check(f.read() == "installed", f"{what}: the installed program is untouched")


def wrong_use():
    for args in ([], ["a", "b"], [""]):
        r = run(args)
        check(r.returncode == 2 and r.stdout == "", f"wrong use {args!r} exits 2 (got {r.returncode})")


bundle_update()
folder_update_and_errors()
programs_of_other_kinds()
wrong_use()
print(f"{len(passed)} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
