#!/usr/bin/env python3
"""A reference for the "qv-zip" buffer and the "XQ1" data-encode envelope,
written from their format descriptions alone, for the test suite to check our
C++ against, both ways.

    envelope_reference.py zip DIR
        For each DIR/NAME.plain: DIR/NAME.ours must be "%08x" of its size and
        a zlib stream that inflates to it; writes DIR/NAME.py, Python's own
        qv-zip buffer of it.
    envelope_reference.py xq1 DIR
        For each line "NAME FLAGS KEYHEX" of DIR/cases.txt: DIR/NAME.ours must
        open to DIR/NAME.data, and encoding the data again with the nonce that
        DIR/NAME.ours carries must give it byte for byte; writes DIR/NAME.py,
        a fresh envelope with a random nonce.

Exits 1 with a message on the first disagreement."""
import hashlib
import os
import struct
import sys
import zlib

MASK = 0xFFFFFFFF
# The two fixed values of the envelope format.
CHECK_CONSTANT = bytes.fromhex("5a1ce347902bd6710f88c43ea96517b2")
IV_CONSTANT = bytes.fromhex("c7394ea012fd6b85e4582a937d06b1cf")
MAGIC = b"XQ1"
ENCRYPTED, COMPRESSED = 0x01, 0x02


def tea_encipher(key, block):
    """TEA, 32 cycles; words low byte first."""
    y, z = struct.unpack("<2I", block)
    k0, k1, k2, k3 = struct.unpack("<4I", key)
    total = 0
    for _ in range(32):
        total = (total + 0x9E3779B9) & MASK
        y = (y + ((((z << 4) & MASK) + k0) ^ (z + total) ^ ((z >> 5) + k1))) & MASK
        z = (z + ((((y << 4) & MASK) + k2) ^ (y + total) ^ ((y >> 5) + k3))) & MASK
    return struct.pack("<2I", y, z)


def ofb_tea(key, iv, data):
    register = iv[:8]
    out = bytearray()
    for at in range(0, len(data), 8):
        register = tea_encipher(key, register)
        out += bytes(a ^ b for a, b in zip(data[at:at + 8], register))
    return bytes(out)


def qv_zip(data):
    return b"%08x" % len(data) + zlib.compress(data, 1)


def qv_unzip(buffer):
    declared = buffer[:8]
    if len(declared) != 8 or any(c not in b"0123456789abcdef" for c in declared):
        raise ValueError("prefix %r is not eight lower-case hex digits" % declared)
    plain = zlib.decompress(buffer[8:])
    if len(plain) != int(declared, 16):
        raise ValueError("declared %d, inflated %d" % (int(declared, 16), len(plain)))
    return plain


def check(data):
    return hashlib.md5(data + CHECK_CONSTANT).digest()[:4]


def stream_key(key):
    return (key[:16] + bytes(16))[:16]


def stream_encrypt(key, data, nonce):
    iv = hashlib.md5(IV_CONSTANT + nonce + IV_CONSTANT).digest()
    return nonce + ofb_tea(stream_key(key), iv, data)


def stream_decrypt(key, data):
    if len(data) < 4:
        raise ValueError("keyed stream shorter than its nonce")
    return stream_encrypt(key, data[4:], data[:4])[4:]


def encode(data, flags, key, nonce=None):
    work = qv_zip(data) if flags & COMPRESSED else data
    if flags & ENCRYPTED:
        payload = stream_encrypt(key, work, nonce if nonce is not None else os.urandom(4))
    else:
        payload = work
    return MAGIC + bytes([flags]) + check(payload) + check(data) + payload


def decode(envelope, key):
    if len(envelope) < 13 or envelope[:3] != MAGIC:
        raise ValueError("not an envelope")
    flags, payload = envelope[3], envelope[12:]
    if check(payload) != envelope[4:8]:
        raise ValueError("payload check differs")
    work = stream_decrypt(key, payload) if flags & ENCRYPTED else payload
    data = qv_unzip(work) if flags & COMPRESSED else work
    if check(data) != envelope[8:12]:
        raise ValueError("data check differs")
    return data


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def fail(message):
    print("envelope_reference: " + message, file=sys.stderr)
    sys.exit(1)


def run_zip(folder):
    names = sorted(n[:-6] for n in os.listdir(folder) if n.endswith(".plain"))
    for name in names:
        plain = read(os.path.join(folder, name + ".plain"))
        try:
            if qv_unzip(read(os.path.join(folder, name + ".ours"))) != plain:
                fail("%s: ours inflates to other bytes" % name)
        except (ValueError, zlib.error) as e:
            fail("%s: ours does not open: %s" % (name, e))
        write(os.path.join(folder, name + ".py"), qv_zip(plain))
    print("zip: %d cases" % len(names))


def run_xq1(folder):
    count = 0
    with open(os.path.join(folder, "cases.txt")) as cases:
        for line in cases:
            name, flags, key = line.split()
            flags, key = int(flags), bytes.fromhex(key) if key != "-" else b""
            data = read(os.path.join(folder, name + ".data"))
            ours = read(os.path.join(folder, name + ".ours"))
            try:
                if decode(ours, key) != data:
                    fail("%s: ours opens to other bytes" % name)
            except (ValueError, zlib.error) as e:
                fail("%s: ours does not open: %s" % (name, e))
            nonce = ours[12:16] if flags & ENCRYPTED else None
            if encode(data, flags, key, nonce) != ours:
                fail("%s: the same data, flags, key and nonce give other bytes" % name)
            write(os.path.join(folder, name + ".py"), encode(data, flags, key))
            count += 1
    print("xq1: %d cases" % count)


def main():
    # The published TEA result for a zero key and a zero block.
    if tea_encipher(bytes(16), bytes(8)) != struct.pack("<2I", 0x41EA3A0A, 0x94BAA940):
        fail("TEA does not match its published vector")
    if len(sys.argv) != 3 or sys.argv[1] not in ("zip", "xq1"):
        fail("usage: envelope_reference.py zip|xq1 DIR")
    (run_zip if sys.argv[1] == "zip" else run_xq1)(sys.argv[2])


if __name__ == "__main__":
    main()
