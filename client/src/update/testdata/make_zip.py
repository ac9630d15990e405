#!/usr/bin/env python3
"""Builds zip fixtures for the updater's tests, with tools written apart from the game's code.

Usage: make_zip.py SPEC.json

SPEC: {"out": path, "tool": "zipfile" | "7zz" | "raw", "entries": [E, ...], ...}
E:    {"name": text, "file": path of the content | "dir": true, "method": number,
       "mode": Unix mode (st_mode, type bits included)}

zipfile: Python's zipfile (methods 0, 8, 12, 14); "stream": true writes to a pipe-like file,
         so every entry gets a data descriptor.
7zz:     the files are laid out in a folder and packed by 7-Zip with "method" (-mm=...) and an
         optional "level" (-mx=...); the
         entries' names are their paths there; their "mode" is set on the files.
raw:     our own writer, for what the others refuse to make: zstd entries (compressed by the
         zstd program, method 93), xz (95), and hostile archives. Per entry it also takes
         "declared_size", "crc", "flags", "made_by", "external", "local_name" and "method_field"
         (the method written, whatever compressed the data) overrides, "name_hex" (raw name bytes,
         not flagged as UTF-8), "symlink": target (a link entry). Archive options: "zip64"
         (zip64 end records and extra fields) and "prefix_hex" (bytes before the archive).
         "copies": N repeats an entry N times, with "{}" in its name replaced by 0 to N-1
         (past 65,535 entries the archive is zip64).
"""

import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile
import zlib
import bz2
import lzma


def content(e):
    if "file" in e:
        with open(e["file"], "rb") as f:
            return f.read()
    if "symlink" in e:
        return e["symlink"].encode()
    return b""


def with_zipfile(spec):
    class Pipe:
        """A write-only file that cannot seek, as a socket is: zipfile adds data descriptors."""
        def __init__(self, f):
            self.f = f
        def write(self, b):
            return self.f.write(b)
        def flush(self):
            self.f.flush()

    with open(spec["out"], "wb") as raw:
        target = Pipe(raw) if spec.get("stream") else raw
        with zipfile.ZipFile(target, "w") as z:
            for e in spec["entries"]:
                info = zipfile.ZipInfo(e["name"], date_time=(2024, 1, 2, 3, 4, 6))
                info.compress_type = e.get("method", 0)
                info.create_system = 3
                mode = e.get("mode", 0o40755 if e.get("dir") else 0o100644)
                info.external_attr = mode << 16
                if e.get("dir"):
                    info.external_attr |= 0x10
                z.writestr(info, content(e))


def with_7zz(spec):
    folder = tempfile.mkdtemp(prefix="quillrow-7zz-")
    try:
        names = []
        for e in spec["entries"]:
            path = os.path.join(folder, e["name"])
            if e.get("dir"):
                os.makedirs(path, exist_ok=True)
            else:
                os.makedirs(os.path.dirname(path) or folder, exist_ok=True)
                with open(path, "wb") as f:
                    f.write(content(e))
            if "mode" in e:
                os.chmod(path, e["mode"] & 0o7777)
            top = e["name"].split("/")[0]
            if top not in names:
                names.append(top)
        if os.path.exists(spec["out"]):
            os.remove(spec["out"])
        cmd = ["7zz", "a", "-tzip", "-bd", "-mm=" + spec["method"], os.path.abspath(spec["out"])] + names
        if "level" in spec:
            cmd.insert(4, "-mx=%d" % spec["level"])
        subprocess.run(cmd, cwd=folder, check=True, stdout=subprocess.DEVNULL)
    finally:
        shutil.rmtree(folder)


def lzma_zip(data):
    """Zip's LZMA: version 9.20, properties size, the properties, then raw LZMA1 with an end marker."""
    filters = [{"id": lzma.FILTER_LZMA1, "dict_size": 1 << 16}]
    props = lzma._encode_filter_properties(filters[0])
    comp = lzma.LZMACompressor(lzma.FORMAT_RAW, filters=filters)
    return struct.pack("<BBH", 9, 20, len(props)) + props + comp.compress(data) + comp.flush()


def compress(method, data):
    if method == 0:
        return data
    if method == 8:
        c = zlib.compressobj(6, zlib.DEFLATED, -15)
        return c.compress(data) + c.flush()
    if method == 12:
        return bz2.compress(data)
    if method == 14:
        return lzma_zip(data)
    if method == 93:
        return subprocess.run(["zstd", "-q", "-c", "-3"], input=data, check=True, stdout=subprocess.PIPE).stdout
    if method == 95:
        return lzma.compress(data, format=lzma.FORMAT_XZ)
    raise SystemExit("raw writer: no compressor for method %d" % method)


def names(e):
    """The entry's name, or its copies' names."""
    if "copies" not in e:
        return [e["name"]]
    return [e["name"].replace("{}", str(i)) for i in range(e["copies"])]


def with_raw(spec):
    count = sum(e.get("copies", 1) for e in spec["entries"])
    zip64 = spec.get("zip64", False) or count > 0xFFFF  # as zip tools do past 65,535 entries
    out = bytearray(bytes.fromhex(spec.get("prefix_hex", "")))
    base = len(out)  # offsets count from the archive proper, after any prefix
    central = bytearray()
    for e in spec["entries"]:
        data = content(e)
        method = 0 if e.get("dir") else e.get("method", 0)
        packed = compress(method, data)
        crc = e.get("crc", zlib.crc32(data))
        size = e.get("declared_size", len(data))
        if "symlink" in e:
            mode = 0o120777
        else:
            mode = e.get("mode", 0o40755 if e.get("dir") else 0o100644)
        external = e.get("external", mode << 16)
        made_by = e.get("made_by", (3 << 8) | 20)
        field = e.get("method_field", method)
        for text in names(e):
            name = bytes.fromhex(e["name_hex"]) if "name_hex" in e else text.encode("utf-8")
            utf8 = "name_hex" not in e and max(name, default=0) >= 0x80
            flags = e.get("flags", 0x800 if utf8 else 0)
            if method == 14:
                flags |= 0x2
            local_name = e.get("local_name", text).encode("utf-8") if "name_hex" not in e else name
            offset = len(out) - base
            out += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, flags, field, 0, 0x21, crc, len(packed), size,
                               len(local_name), 0)
            out += local_name + packed
            extra = b""
            csize, usize, off = len(packed), size, offset
            if zip64:
                extra = struct.pack("<HHQQQ", 1, 24, size, len(packed), offset)
                csize = usize = off = 0xFFFFFFFF
            central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, made_by, 45 if zip64 else 20, flags, field, 0,
                                   0x21, crc, csize, usize, len(name), len(extra), 0, 0, 0, external, off)
            central += name + extra
    start = len(out) - base
    out += central
    if zip64:
        record = len(out) - base
        out += struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, count, count, len(central), start)
        out += struct.pack("<IIQI", 0x07064B50, 0, record, 1)
        out += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0)
    else:
        out += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, count, count, len(central), start, 0)
    with open(spec["out"], "wb") as f:
        f.write(out)


def main():
    with open(sys.argv[1]) as f:
        spec = json.load(f)
    {"zipfile": with_zipfile, "7zz": with_7zz, "raw": with_raw}[spec["tool"]](spec)


if __name__ == "__main__":
    main()
