#!/usr/bin/env python3
"""An independent reader and writer of the encrypted-note format, built on python3-cryptography.

Reads one JSON object from standard input: {"mode": "encrypt" or "decrypt", "password": ...,
"text": ...} and writes the resulting text as UTF-8 to standard output. Decryption insists on the
exact layout (four lines, 16-byte salt, body of 28 bytes plus the text's UTF-8 length), so the test
also checks what the application writes, not only that it can read it back itself.
"""
import base64
import json
import os
import sys

from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from cryptography.hazmat.primitives.kdf.pbkdf2 import PBKDF2HMAC

MARKER = "---encrypted---"
NONCE_BYTES = 12
TAG_BYTES = 16


def derive_key(password, salt):
    kdf = PBKDF2HMAC(algorithm=hashes.SHA256(), length=32, salt=salt, iterations=100000)
    return kdf.derive(password.encode("utf-8"))


def encrypt(text, password):
    salt = os.urandom(16)
    nonce = os.urandom(NONCE_BYTES)
    sealed = AESGCM(derive_key(password, salt)).encrypt(nonce, text.encode("utf-8"), None)
    ciphertext, tag = sealed[:-TAG_BYTES], sealed[-TAG_BYTES:]
    body = nonce + tag + ciphertext
    return "\n".join([MARKER, "salt:" + base64.b64encode(salt).decode("ascii"), MARKER,
                      base64.b64encode(body).decode("ascii")])


def decrypt(envelope, password):
    lines = envelope.split("\n")
    if len(lines) != 4 or lines[0] != MARKER or lines[2] != MARKER or not lines[1].startswith("salt:"):
        raise ValueError("not a four-line envelope")
    salt = base64.b64decode(lines[1][len("salt:"):], validate=True)
    body = base64.b64decode(lines[3], validate=True)
    if len(salt) != 16:
        raise ValueError("salt is not 16 bytes")
    nonce, tag, ciphertext = body[:NONCE_BYTES], body[NONCE_BYTES:NONCE_BYTES + TAG_BYTES], body[NONCE_BYTES + TAG_BYTES:]
    plain = AESGCM(derive_key(password, salt)).decrypt(nonce, ciphertext + tag, None)
    return plain.decode("utf-8")


def main():
    request = json.loads(sys.stdin.buffer.read().decode("utf-8"))
    if request["mode"] == "encrypt":
        result = encrypt(request["text"], request["password"])
    else:
        result = decrypt(request["text"], request["password"])
    sys.stdout.buffer.write(result.encode("utf-8"))


if __name__ == "__main__":
    main()
