#!/usr/bin/env python3
"""Prints random byte strings with their Base64 forms as Python's base64
module makes them, one case per line:

    <data in hex> <standard> <URL-safe> <MIME, line feeds as '~'>

The test suite encodes and decodes the same data and compares."""
import base64
import random
import sys

count = int(sys.argv[1]) if len(sys.argv) > 1 else 500
rng = random.Random(int(sys.argv[2]) if len(sys.argv) > 2 else 20240611)
sizes = list(range(1, 70)) + [rng.randrange(70, 5000) for _ in range(max(0, count - 69))]
for size in sizes[:count]:
    data = bytes(rng.getrandbits(8) for _ in range(size))
    mime = base64.encodebytes(data).decode().replace("\n", "~")
    print(data.hex(), base64.b64encode(data).decode(), base64.urlsafe_b64encode(data).decode(), mime)
