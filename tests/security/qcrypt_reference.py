#!/usr/bin/env python3
"""A reference for the envelope schemes qv-crypt-1 to qv-crypt-4, their
Diffie-Hellman key exchange and key texts, written from the format
descriptions alone (AES from python3-cryptography, everything else from the
standard library), for the test suite to check our C++ against, both ways.

    qcrypt_reference.py check DIR
        For each line "NAME SCHEME VERSION" of DIR/cases.txt, with the key
        texts DIR/NAME.public and DIR/NAME.private (qv-crypt-2: the shared
        text in NAME.public), the data DIR/NAME.data and our envelope
        DIR/NAME.ours, sealed in test mode:
          - ours must open to the data;
          - sealing the data again in test mode must give ours byte for byte
            (qv-crypt-2 has no test mode: its session key, IV and filler are
            taken from ours);
          - writes DIR/NAME.py, a fresh envelope with random values.
        For each line "GROUP X Y SECRET" (hex) of DIR/dh.txt: SECRET must be
        Y^X mod p of the group.

Exits 1 with a message on the first disagreement."""
import hashlib
import os
import struct
import sys

from cryptography.hazmat.primitives import cmac
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from envelope_reference import ofb_tea  # noqa: E402  (TEA-OFB, from the same descriptions)

RADIX64 = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz+/"
# (size in bytes of a private exponent, base, prime) in radix-64 notation.
GROUPS = [
    (8, "2", "3////m00K3"),
    (16, "2", "/////////m02it"),
    (48, "4", "3////////////////////////////////////////////////////////////////////////////////+Z+Q/"),
    (96, "4", "F" + "/" * 125 + "m3wvV"),
    (128, "4", "F" + "/" * 167 + "m3C47"),
]
MD5_ID = 3
MAX_DATA = 26214400

# The values of test mode and of qv-crypt-2, shared with the C++ code.
TEST_SESSION_KEY = b"QV-test-sessionK"
TEST_IV = b"IV-test-01234567"
TEST_PRIVATE_TEXT = b"qv-crypt test-mode private key 34!"
QV2_KEY_TABLE = [
    bytes.fromhex("3c915e07d26ab814e9407f23c58d56aa"),
    bytes.fromhex("720be49f31c85d660af3872eb149dc15"),
    bytes.fromhex("a56e13fb482790cd5f823be60479be61"),
]

# qv-crypt-4 key versions: key size, public bytes, private bytes.
QV4_VERSIONS = {1: (1, 18, 40), 2: (16, 24, 62), 3: (48, 74, 142), 4: (96, 108, 210)}
# ... and the padded public and private bytes their key texts are written with.
QV4_PADDED = {1: (40, 82), 2: (50, 92), 3: (108, 152), 4: (108, 210)}


class Refused(Exception):
    pass


def radix64(text):
    value = 0
    for c in text:
        value = value * 64 + RADIX64.index(c)
    return value


def group_params(index):
    size, base, prime = GROUPS[index]
    return size, radix64(base), radix64(prime)


def group_for_size(size):
    for i, (s, _, _) in enumerate(GROUPS):
        if size <= s:
            return i
    raise Refused("no group for %d bytes" % size)


def be(n):
    return n.to_bytes((n.bit_length() + 7) // 8, "big")


# ---- Diffie-Hellman key packets -------------------------------------------------------

def export_key(group, y, x=None):
    out = bytes([0x94, 0, 1, 0, 0 if x is not None else 1, GROUPS[group][0] // 8])
    out += struct.pack("<I", len(be(y))) + be(y)
    if x is not None:
        out += struct.pack("<I", len(be(x))) + be(x)
    return out


def import_key(packet):
    if len(packet) < 10 or packet[0] | packet[1] << 8 > 0x94 or packet[2] != 1 or packet[3] != 0:
        raise Refused("not a key packet")
    private = packet[4] == 0
    group = group_for_size(packet[5] * 8)
    (n,) = struct.unpack_from("<I", packet, 6)
    if 10 + n > len(packet):
        raise Refused("y past the packet")
    y = int.from_bytes(packet[10:10 + n], "big")
    x = None
    if private:
        (m,) = struct.unpack_from("<I", packet, 10 + n)
        if 14 + n + m > len(packet):
            raise Refused("x past the packet")
        x = int.from_bytes(packet[14 + n:14 + n + m], "big")
    return group, y, x


def make_key(group, test_mode):
    size, g, p = group_params(group)
    secret = (TEST_PRIVATE_TEXT[:size] + bytes(size))[:size] if test_mode else os.urandom(size)
    x = int.from_bytes(secret, "big")
    return x, pow(g, x, p)


def shared_secret(group, x, y):
    _, _, p = group_params(group)
    if not 2 <= y <= p - 2:
        raise Refused("public value outside 2..p-2")
    return be(pow(y, x, p))


def encrypt_key(key, receiver, test_mode):
    group, y, _ = receiver
    ex, ey = make_key(group, test_mode)
    packet = export_key(group, ey)
    digest = hashlib.md5(shared_secret(group, ex, y)).digest()
    masked = bytes(a ^ b for a, b in zip(key, digest))
    return bytes([0x94, 0, 1, 3, MD5_ID]) + struct.pack("<I", len(packet)) + packet + \
        struct.pack("<I", len(key)) + masked


def decrypt_key(packet, own):
    group, _, x = own
    if len(packet) < 13 or packet[:4] != bytes([0x94, 0, 1, 3]) or packet[4] != MD5_ID:
        raise Refused("not an encrypted-key packet")
    (p,) = struct.unpack_from("<I", packet, 5)
    if len(packet) - 13 < p:
        raise Refused("ephemeral key past the packet")
    egroup, ey, _ = import_key(packet[9:9 + p])
    if egroup != group:
        raise Refused("ephemeral key of another group")
    digest = hashlib.md5(shared_secret(group, x, ey)).digest()
    (k,) = struct.unpack_from("<I", packet, 9 + p)
    if len(packet) - 13 - p < k or k > 16:
        raise Refused("key past the packet")
    return bytes(a ^ b for a, b in zip(packet[13 + p:13 + p + k], digest))


def key_from_text(text, key_bytes):
    return bytes.fromhex(text[:2 * key_bytes])


def check_key_text(text, private, key_bytes, padded_bytes):
    """A written key text: lower-case hex of the key packet, zero bytes up to
    the key bytes, then padding up to the padded bytes."""
    if len(text) != 2 * padded_bytes or any(c not in "0123456789abcdef" for c in text):
        raise Refused("a key text of %d digits, expecting %d lower-case ones" % (len(text), 2 * padded_bytes))
    raw = key_from_text(text, key_bytes)
    group, y, x = import_key(raw)
    if (x is not None) != private:
        raise Refused("a key packet of the other type")
    packet = export_key(group, y, x)
    if raw != packet + bytes(key_bytes - len(packet)):
        raise Refused("the key text is not the key packet followed by zero bytes")


# ---- The "XQVC" header ------------------------------------------------------------------

def header(version_word, e, n):
    return b"XQVC0024%04x0000%04x0010%08x0010" % (version_word, e, n)


def read_header(h):
    if len(h) < 36 or h[:4] != b"XQVC" or h[4:8] != b"0024":
        raise Refused("bad header")
    fields = [int(h[a:b], 16) for a, b in ((8, 12), (16, 20), (20, 24), (24, 32), (32, 36))]
    word, e, iv, n, hsize = fields
    if word & 0xFF != 1 or iv != 16 or hsize != 16:
        raise Refused("bad header field")
    return word, e, n


def md5(*parts):
    return hashlib.md5(b"".join(parts)).digest()


# ---- qv-crypt-4 and qv-crypt-3 --------------------------------------------------------

def seal_dh(data, receiver, version_word, test_mode):
    session = TEST_SESSION_KEY if test_mode else os.urandom(16)
    packet = encrypt_key(session, receiver, test_mode)
    if len(packet) > 140:
        raise Refused("encrypted key too big")
    iv = TEST_IV if test_mode else os.urandom(16)
    cipher = ofb_tea(session, iv, data)
    return header(version_word, len(packet), len(data)) + packet + iv + cipher + md5(session, data, cipher, session)


def open_dh(envelope, own, scheme):
    word, e, n = read_header(envelope)
    if scheme == 3 and word != 1:
        raise Refused("qv-crypt-3 carries the word 0001")
    if scheme == 4 and (word >> 8) & 0xF > 4:
        raise Refused("key version above 4")
    if e > 140 or n == 0 or n > MAX_DATA or len(envelope) < 68 + e + n:
        raise Refused("lengths outside the envelope")
    session = decrypt_key(envelope[36:36 + e], own)
    iv = envelope[36 + e:52 + e]
    cipher = envelope[52 + e:52 + e + n]
    plain = ofb_tea(session, iv, cipher)
    if md5(session, plain, cipher, session) != envelope[52 + e + n:68 + e + n]:
        raise Refused("md5 hash check failed")
    return plain


def qv4_version_word(receiver, version):
    group = receiver[0]
    if group != group_for_size(QV4_VERSIONS[version][0]):
        for v, (size, _, _) in QV4_VERSIONS.items():
            if group_for_size(size) == group:
                version = v
                break
    return 0x4001 | version << 8


def seal4(data, public_text, version, test_mode):
    receiver = import_key(key_from_text(public_text, QV4_VERSIONS[version][1]))
    return seal_dh(data, receiver, qv4_version_word(receiver, version), test_mode)


def open4(envelope, private_text, version):
    return open_dh(envelope, import_key(key_from_text(private_text, QV4_VERSIONS[version][2])), 4)


def seal3(data, public_text, test_mode):
    return seal_dh(data, import_key(key_from_text(public_text, 108)), 0x0001, test_mode)


def open3(envelope, private_text):
    return open_dh(envelope, import_key(key_from_text(private_text, 210)), 3)


# ---- qv-crypt-2 -------------------------------------------------------------------------

def qv2_user_key(text, version):
    if version == 0:
        # The caller's own 16-byte key in 32 digits, which seals the data
        # itself: no session key travels.
        if len(text) != 32:
            raise Refused("key version 0 takes 32 digits")
        return bytes.fromhex(text)
    raw = bytes.fromhex(text)
    if len(raw) != 25 or raw[0] != 1:
        raise Refused("not a qv-crypt-2 key text")
    user, opaque, check = raw[1:17], raw[17:21], raw[21:25]
    row = QV2_KEY_TABLE[version]
    if md5(row, user, opaque, row)[:4] != check:
        raise Refused("key text check differs")
    return user


def seal2(data, text, version, session, iv, filler):
    user = qv2_user_key(text, version)
    if version == 0:
        session = user
    field = ofb_tea(QV2_KEY_TABLE[version], user, session) if version else filler
    cipher = ofb_tea(session, iv, data)
    return header(0x2001 | version << 8, 16, len(data)) + field + iv + cipher + md5(cipher)


def open2(envelope, text, version):
    """The data, and the session key, IV and session-key field it was sealed with."""
    word, e, n = read_header(envelope)
    if e != 16 or n == 0 or len(envelope) < n + 84:
        raise Refused("lengths outside the envelope")
    cipher = envelope[68:68 + n]
    if md5(cipher) != envelope[68 + n:84 + n]:
        raise Refused("bad QV_CRYPT2_HASHSZ")
    user = qv2_user_key(text, version)
    k = (word >> 8) & 0xF
    field, iv = envelope[36:52], envelope[52:68]
    session = ofb_tea(QV2_KEY_TABLE[k], user, field) if k in (1, 2) else user
    return ofb_tea(session, iv, cipher), session, iv, field


# ---- qv-crypt-1: AES-128 in EAX mode ---------------------------------------------------

def omac(key, tweak, data):
    c = cmac.CMAC(algorithms.AES(key))
    c.update(bytes(15) + bytes([tweak]) + data)
    return c.finalize()


def ctr(key, counter, data):
    encryptor = Cipher(algorithms.AES(key), modes.CTR(counter)).encryptor()
    return encryptor.update(data) + encryptor.finalize()


def eax_encrypt(key, nonce, header_bytes, plain):
    n, h = omac(key, 0, nonce), omac(key, 1, header_bytes)
    cipher = ctr(key, n, plain)
    tag = bytes(a ^ b ^ c for a, b, c in zip(n, h, omac(key, 2, cipher)))
    return cipher, tag


def eax_decrypt(key, nonce, header_bytes, cipher, tag):
    n, h = omac(key, 0, nonce), omac(key, 1, header_bytes)
    if bytes(a ^ b ^ c for a, b, c in zip(n, h, omac(key, 2, cipher))) != tag:
        raise Refused("EAX tag differs")
    return ctr(key, n, cipher)


def seal1(data, public_text, test_mode):
    receiver = import_key(key_from_text(public_text, 108))
    session = TEST_SESSION_KEY if test_mode else os.urandom(16)
    packet = encrypt_key(session, receiver, test_mode)
    if len(packet) > 138:
        raise Refused("encrypted key too big")
    nonce = TEST_IV if test_mode else os.urandom(16)
    cipher, tag = eax_encrypt(session, nonce, b"", data)
    return b"XQVE%08x" % len(data) + packet + bytes(138 - len(packet)) + b"%02x" % len(packet) + nonce + cipher + tag


def open1(envelope, private_text):
    if len(envelope) < 168 or envelope[:4] != b"XQVE":
        raise Refused("not an XQVE envelope")
    n, p = int(envelope[4:12], 16), int(envelope[150:152], 16)
    if n == 0 or n > MAX_DATA or p > 138 or len(envelope) < n + 184:
        raise Refused("lengths outside the envelope")
    session = decrypt_key(envelope[12:12 + p], import_key(key_from_text(private_text, 208)))
    return eax_decrypt(session, envelope[152:168], b"", envelope[168:168 + n], envelope[168 + n:184 + n])


# The EAX paper's first vectors: key, nonce, header, message, ciphertext || tag.
EAX_VECTORS = [
    ("233952DEE4D5ED5F9B9C6D6FF80FF478", "62EC67F9C3A4A407FCB2A8C49031A8B3", "6BFB914FD07EAE6B", "",
     "E037830E8389F27B025A2D6527E79D01"),
    ("91945D3F4DCBEE0BF45EF52255F095A4", "BECAF043B0A23D843194BA972C66DEBD", "FA3BFD4806EB53FA", "F7FB",
     "19DD5C4C9331049D0BDAB0277408F67967E5"),
    ("01F74AD64077F2E704C0F60ADA3DD523", "70C3DB4F0D26368400A10ED05D2BFF5E", "234A3463C1264AC6", "1A47CB4933",
     "D851D5BAE03A59F238A23E39199DC9266626C40F80"),
]


# ---- The run ----------------------------------------------------------------------------

def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def fail(message):
    print("qcrypt_reference: " + message, file=sys.stderr)
    sys.exit(1)


def check_case(folder, name, scheme, version):
    path = lambda suffix: os.path.join(folder, name + suffix)  # noqa: E731
    data, ours = read(path(".data")), read(path(".ours"))
    public_text, private_text = read(path(".public")).decode(), None
    if scheme != "qv-crypt-2":
        private_text = read(path(".private")).decode()
    try:
        sizes = {"qv-crypt-4": QV4_VERSIONS[version][1:] + QV4_PADDED[version] if version in QV4_VERSIONS else None,
                 "qv-crypt-3": (108, 210, 108, 210), "qv-crypt-1": (108, 208, 108, 208)}.get(scheme)
        if sizes is not None:
            check_key_text(public_text, False, sizes[0], sizes[2])
            check_key_text(private_text, True, sizes[1], sizes[3])
        if scheme == "qv-crypt-4":
            opened, again = open4(ours, private_text, version), seal4(data, public_text, version, True)
            fresh = seal4(data, public_text, version, False)
        elif scheme == "qv-crypt-3":
            opened, again = open3(ours, private_text), seal3(data, public_text, True)
            fresh = seal3(data, public_text, False)
        elif scheme == "qv-crypt-2":
            opened, session, iv, field = open2(ours, public_text, version)
            again = seal2(data, public_text, version, session, iv, field)
            fresh = seal2(data, public_text, version, os.urandom(16), os.urandom(16), os.urandom(16))
        elif scheme == "qv-crypt-1":
            opened, again = open1(ours, private_text), seal1(data, public_text, True)
            fresh = seal1(data, public_text, False)
        else:
            fail("%s: unknown scheme %s" % (name, scheme))
    except (Refused, ValueError) as e:
        fail("%s: our key texts or envelope refused: %s" % (name, e))
    if opened != data:
        fail("%s: ours opens to other bytes" % name)
    if again != ours:
        fail("%s: the same data, key and fixed values give other bytes" % name)
    write(path(".py"), fresh)


def check_dh(folder):
    count = 0
    for line in open(os.path.join(folder, "dh.txt")):
        group, x, y, secret = line.split()
        _, _, p = group_params(int(group))
        if be(pow(int(y, 16), int(x, 16), p)) != bytes.fromhex(secret):
            fail("group %s: the shared secret is not y^x mod p" % group)
        count += 1
    return count


def main():
    if [group_params(i)[2].bit_length() for i in range(len(GROUPS))] != [56, 84, 512, 784, 1036]:
        fail("a group's prime has the wrong size")
    for key, nonce, head, message, expected in EAX_VECTORS:
        cipher, tag = eax_encrypt(bytes.fromhex(key), bytes.fromhex(nonce), bytes.fromhex(head),
                                  bytes.fromhex(message))
        if cipher + tag != bytes.fromhex(expected):
            fail("EAX does not match the paper's vector for key %s" % key)
    if len(sys.argv) != 3 or sys.argv[1] != "check":
        fail("usage: qcrypt_reference.py check DIR")
    folder = sys.argv[2]
    count = 0
    for line in open(os.path.join(folder, "cases.txt")):
        name, scheme, version = line.split()
        check_case(folder, name, scheme, int(version))
        count += 1
    print("qcrypt: %d cases, %d secrets" % (count, check_dh(folder)))


if __name__ == "__main__":
    main()
