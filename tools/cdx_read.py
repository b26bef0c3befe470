#!/usr/bin/env python3
"""Independent reader of a compound index (.cdx), written from the published layout alone.

    cdx_read.py FILE.CDX [FILE.DBF]

Lists the tags in creation order (the order of their headers in the file) with their key
expressions, then walks every tag's leaves from the leftmost one along the right-sibling links
and prints each key (hex) and record number:

    TAG <name> <key length> <expression>
    <key hex> <record>

The table (same base name unless given) tells which tags have binary keys: a key made of one
numeric or date field is a sortable 8-byte number whose cut trailing bytes are zeros; every
other key is text cut of blanks. Exit status 1 with a message when the file breaks the layout.
"""
import os
import struct
import sys

PAGE = 512
NONE = 0xFFFFFFFF


class Bad(Exception):
    pass


def page(data, off):
    if off % PAGE or off + PAGE > len(data):
        raise Bad("page offset %d outside the file" % off)
    return data[off:off + PAGE]


def leaf_entries(p, key_len, fill):
    """(key, record) of a compact leaf page, keys rebuilt to full length."""
    attr, count = struct.unpack_from("<HH", p, 0)
    if not attr & 2:
        raise Bad("leaf expected")
    free = struct.unpack_from("<H", p, 12)[0]
    rec_mask = struct.unpack_from("<I", p, 14)[0]
    dup_mask, trail_mask, rec_bits, dup_bits, _trail_bits, size = p[18], p[19], p[20], p[21], p[22], p[23]
    if size < 1 or count * size > 488:
        raise Bad("leaf header")
    out, prev, key_end = [], b"", PAGE
    for i in range(count):
        v = int.from_bytes(p[24 + i * size:24 + (i + 1) * size], "little")
        rec = v & rec_mask
        dup = (v >> rec_bits) & dup_mask
        trail = (v >> (rec_bits + dup_bits)) & trail_mask
        stored = key_len - dup - trail
        if stored < 0 or (i == 0 and dup):
            raise Bad("packed entry")
        key_start = key_end - stored
        if key_start < 24 + count * size:
            raise Bad("keys overlap the entries")
        key = prev[:dup] + p[key_start:key_end] + fill * trail
        key_end = key_start
        out.append((key, rec))
        prev = key
    if free != key_end - 24 - count * size:
        raise Bad("free byte count")
    return out


def tag_walk(data, root, key_len, fill):
    """Every (key, record) of one tree, leftmost leaf first, along the sibling links."""
    off = root
    for _ in range(64):
        p = page(data, off)
        if struct.unpack_from("<H", p, 0)[0] & 2:
            break
        if struct.unpack_from("<H", p, 2)[0] < 1:
            raise Bad("empty interior node")
        off = struct.unpack_from(">I", p, 12 + key_len + 4)[0]  # first entry's child
    else:
        raise Bad("tree too deep")
    result, seen = [], set()
    while off != NONE:
        if off in seen:
            raise Bad("sibling loop")
        seen.add(off)
        p = page(data, off)
        result.extend(leaf_entries(p, key_len, fill))
        off = struct.unpack_from("<I", p, 8)[0]
    return result


def dbf_field_types(path):
    """Field name -> type letter from a dBASE table's field descriptors."""
    types = {}
    if not path or not os.path.exists(path):
        return types
    with open(path, "rb") as f:
        head = f.read(32)
        header_len = struct.unpack_from("<H", head, 8)[0]
        desc = f.read(header_len - 32)
    for i in range(0, len(desc) - 31, 32):
        if desc[i] == 0x0D:
            break
        name = desc[i:i + 11].split(b"\0", 1)[0].decode("latin-1").upper()
        types[name] = chr(desc[i + 11])
    return types


def read_tags(data):
    """(header offset, name, root, key length, expression), in creation order."""
    if len(data) < 3 * PAGE or len(data) % PAGE:
        raise Bad("file size %d" % len(data))
    root, _free, _counter, key_len, options = struct.unpack_from("<IIIHB", data, 0)
    if key_len != 10 or not options & 64:
        raise Bad("not a compound index")
    tags = []
    for name, header in tag_walk(data, root, 10, b" "):
        h, pool = page(data, header), page(data, header + PAGE)
        t_root, _, _, t_len = struct.unpack_from("<IIIH", h, 0)
        expr = pool.split(b"\0", 1)[0].decode("latin-1")
        tags.append((header, name.rstrip(b" \0").decode("latin-1"), t_root, t_len, expr))
    tags.sort()
    return tags


def main():
    if len(sys.argv) not in (2, 3):
        print("uso: cdx_read.py FILE.CDX [FILE.DBF]", file=sys.stderr)
        return 2
    cdx = sys.argv[1]
    dbf = sys.argv[2] if len(sys.argv) == 3 else None
    if not dbf:
        base = os.path.splitext(cdx)[0]
        dbf = next((base + e for e in (".DBF", ".dbf") if os.path.exists(base + e)), None)
    types = dbf_field_types(dbf)
    try:
        with open(cdx, "rb") as f:
            data = f.read()
        for _header, name, root, key_len, expr in read_tags(data):
            print("TAG %s %d %s" % (name, key_len, expr))
            binary = types.get(expr.strip().upper()) in ("N", "D", "F")
            for key, rec in tag_walk(data, root, key_len, b"\0" if binary else b" "):
                print("%s %d" % (key.hex(), rec))
    except (Bad, struct.error) as e:
        print("cdx_read: %s: %s" % (cdx, e), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
