"""Writes v4.cfb, a version 4 compound file (4096-byte sectors), by hand.

The file is a test fixture for the reader: it was written by this script,
independently of the project's own writer, and checked with olefile.  Its tree:
  "small"           100 bytes, i % 251      (mini stream)
  "large"           10000 bytes, i % 253    (three sectors)
  "folder"          storage
  "folder/inner"    10 bytes, "0123456789"  (mini stream)
Sector layout after the 4096-byte header sector: 0 FAT, 1 directory, 2 mini
FAT, 3 mini stream, 4-6 "large".
"""
import struct

S = 4096
FREE, END, FATSECT, NOSTREAM = 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFD, 0xFFFFFFFF

small = bytes(i % 251 for i in range(100))
large = bytes(i % 253 for i in range(10000))
inner = b"0123456789"

header = bytearray(512)
header[0:8] = bytes.fromhex("D0CF11E0A1B11AE1")
struct.pack_into("<HHHHH", header, 0x18, 0x3E, 4, 0xFFFE, 12, 6)
struct.pack_into("<IIIIIIIII", header, 0x28, 1, 1, 1, 0, 4096, 2, 1, END, 0)
struct.pack_into("<I", header, 0x4C, 0)
for k in range(1, 109):
    struct.pack_into("<I", header, 0x4C + 4 * k, FREE)
header_sector = bytes(header) + bytes(S - 512)

fat = [FATSECT, END, END, END, 5, 6, END] + [FREE] * (S // 4 - 7)
fat_sector = struct.pack("<%dI" % (S // 4), *fat)


def entry(name, kind, color, left, right, child, start, size):
    raw = name.encode("utf-16-le")
    e = bytearray(128)
    e[0:len(raw)] = raw
    struct.pack_into("<HBB", e, 0x40, len(raw) + 2, kind, color)
    struct.pack_into("<III", e, 0x44, left, right, child)
    struct.pack_into("<IQ", e, 0x74, start, size)
    return bytes(e)


# Root's children "large" (1), "small" (2), "folder" (3) in the format's order
# (shorter names first): "large" < "small" < "folder"; "small" is the black
# top with red "large" left and red "folder" right.
entries = [
    entry("Root Entry", 5, 1, NOSTREAM, NOSTREAM, 2, 3, 192),
    entry("large", 2, 0, NOSTREAM, NOSTREAM, NOSTREAM, 4, len(large)),
    entry("small", 2, 1, 1, 3, NOSTREAM, 0, len(small)),
    entry("folder", 1, 0, NOSTREAM, NOSTREAM, 4, 0, 0),
    entry("inner", 2, 1, NOSTREAM, NOSTREAM, NOSTREAM, 2, len(inner)),
]
unused = bytearray(128)
struct.pack_into("<III", unused, 0x44, NOSTREAM, NOSTREAM, NOSTREAM)
directory = b"".join(entries) + bytes(unused) * (S // 128 - len(entries))

minifat = [1, END, END] + [FREE] * (S // 4 - 3)
minifat_sector = struct.pack("<%dI" % (S // 4), *minifat)

ministream = small + bytes(28) + inner + bytes(54)
ministream_sector = ministream + bytes(S - len(ministream))

large_sectors = large + bytes(3 * S - len(large))

with open("v4.cfb", "wb") as out:
    out.write(header_sector + fat_sector + directory + minifat_sector + ministream_sector + large_sectors)
