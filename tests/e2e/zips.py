"""Archives crafted field by field, for cases that a well-behaved writer
never makes: a chosen made-by system and attributes, a method no reader
supports, a wrong CRC-32, any name at all."""

import stat
import struct
import zlib
from dataclasses import dataclass
from typing import Optional

STORED = 0
DEFLATED = 8
BZIP2 = 12

UNIX = 3
MSDOS = 0
NTFS = 11


def unix_attributes(mode):
    """External attributes of a Unix-made entry; a bare permission mode is a
    regular file's."""
    if stat.S_IFMT(mode) == 0:
        mode |= stat.S_IFREG
    return mode << 16


@dataclass
class Entry:
    name: str | bytes
    data: bytes = b""
    method: int = DEFLATED
    system: int = UNIX
    attributes: Optional[int] = None  # a 0644 regular file when None
    crc: Optional[int] = None  # the data's own when None
    encrypted: bool = False  # flagged so; the data stays as it is

    def raw_name(self):
        return self.name if isinstance(self.name, bytes) else self.name.encode("utf-8")


def _compressed(entry):
    if entry.method == DEFLATED:
        packer = zlib.compressobj(6, zlib.DEFLATED, -15)
        return packer.compress(entry.data) + packer.flush()
    return entry.data


def _fields(entry, stored):
    """The fields local and central headers share, from the version needed on."""
    crc = zlib.crc32(entry.data) if entry.crc is None else entry.crc
    return struct.pack("<HHHHHIIIH", 20, int(entry.encrypted), entry.method, 0, 0x21, crc, len(stored),
                       len(entry.data), len(entry.raw_name()))


def zip_bytes(entries):
    body, central = b"", b""
    for entry in entries:
        stored = _compressed(entry)
        attributes = unix_attributes(0o644) if entry.attributes is None else entry.attributes
        offset = len(body)
        body += b"PK\x03\x04" + _fields(entry, stored) + struct.pack("<H", 0)
        body += entry.raw_name() + stored
        central += (b"PK\x01\x02" + struct.pack("<H", entry.system << 8 | 20)
                    + _fields(entry, stored)
                    + struct.pack("<HHHHII", 0, 0, 0, 0, attributes, offset) + entry.raw_name())
    end = struct.pack("<4sHHHHIIH", b"PK\x05\x06", 0, 0, len(entries), len(entries),
                      len(central), len(body), 0)
    return body + central + end


def write_zip(path, entries):
    path.write_bytes(zip_bytes(entries))
    return path
