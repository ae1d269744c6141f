#!/usr/bin/env python3
"""Compares display_path with Python's bytes.decode("utf-8", "replace").

Both replace each maximal invalid subpart of UTF-8 with one U+FFFD, so they
must agree on every byte string. The strings are every string of up to two
bytes and a seeded mix of valid characters and every kind of invalid
sequence: stray continuation bytes, impossible lead bytes, truncated,
overlong and surrogate forms, code points past U+10FFFF, old five- and
six-byte forms, broken continuations and random bytes.

Usage: compare_with_python.py SHOW_PATHS [--seed N] [--count N]
"""

import argparse
import itertools
import random
import subprocess
import sys

BOUNDARIES = [0x00, 0x0A, 0x2F, 0x7F, 0x80, 0x7FF, 0x800, 0xD7FF, 0xE000,
              0xFFFD, 0xFFFE, 0xFFFF, 0x10000, 0xFFFFF, 0x100000, 0x10FFFF]


def encode(code_point, length):
    """The UTF-8 bit layout of code_point in length bytes, whether or not
    the result is allowed (overlong, surrogate or out of range)."""
    if length == 1:
        return bytes([code_point & 0x7F])
    lead_marks = {2: 0xC0, 3: 0xE0, 4: 0xF0, 5: 0xF8, 6: 0xFC}[length]
    tail = [0x80 | ((code_point >> (6 * k)) & 0x3F) for k in reversed(range(length - 1))]
    lead = lead_marks | (code_point >> (6 * (length - 1)))
    return bytes([lead & 0xFF] + tail)


def valid_character(rng):
    kind = rng.randrange(6)
    if kind == 0:
        code_point = rng.choice(BOUNDARIES)
    elif kind == 1:
        code_point = rng.randrange(0x80)
    elif kind == 2:
        code_point = rng.randrange(0x80, 0x800)
    elif kind == 3:
        code_point = rng.choice([rng.randrange(0x800, 0xD800), rng.randrange(0xE000, 0x10000)])
    else:
        code_point = rng.randrange(0x10000, 0x110000)
    return chr(code_point).encode("utf-8")


def multibyte_character(rng):
    while True:
        encoded = valid_character(rng)
        if len(encoded) > 1:
            return encoded


def stray_continuation(rng):
    return bytes(rng.randrange(0x80, 0xC0) for _ in range(rng.randrange(1, 4)))


def impossible_lead(rng):
    return bytes([rng.choice([0xC0, 0xC1, 0xF5, 0xF6, 0xF7, 0xF8, 0xFB, 0xFC, 0xFE, 0xFF])])


def truncated(rng):
    encoded = multibyte_character(rng)
    return encoded[:rng.randrange(1, len(encoded))]


def surrogate(rng):
    return encode(rng.randrange(0xD800, 0xE000), 3)


def overlong(rng):
    length = rng.randrange(2, 5)
    largest_shorter = {2: 0x7F, 3: 0x7FF, 4: 0xFFFF}[length]
    return encode(rng.choice([0, 0x2F, largest_shorter, rng.randrange(largest_shorter + 1)]), length)


def out_of_range(rng):
    return encode(rng.choice([0x110000, 0x13FFFF, 0x1FFFFF, rng.randrange(0x110000, 0x200000)]), 4)


def old_long_form(rng):
    length = rng.randrange(5, 7)
    return encode(rng.randrange(1 << (5 * length + 1)), length)


def broken_continuation(rng):
    encoded = bytearray(multibyte_character(rng))
    encoded[rng.randrange(1, len(encoded))] = rng.choice([0x00, 0x2F, 0x41, 0x7F, 0xC2, 0xE0, 0xF0, 0xFF])
    return bytes(encoded)


def random_bytes(rng):
    return bytes(rng.randrange(256) for _ in range(rng.randrange(1, 9)))


PIECES = [valid_character, valid_character, valid_character, stray_continuation, impossible_lead,
          truncated, surrogate, overlong, out_of_range, old_long_form, broken_continuation, random_bytes]


def generated_strings(seed, count):
    for length in range(3):
        for combination in itertools.product(range(256), repeat=length):
            yield bytes(combination)
    rng = random.Random(seed)
    for _ in range(count):
        yield b"".join(rng.choice(PIECES)(rng) for _ in range(rng.randrange(1, 9)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("show_paths", help="the program that prints display_path of each input line")
    parser.add_argument("--seed", type=int, default=20261220)
    parser.add_argument("--count", type=int, default=20000, help="generated strings besides the short ones")
    arguments = parser.parse_args()

    inputs = list(generated_strings(arguments.seed, arguments.count))
    run = subprocess.run([arguments.show_paths], input="".join(s.hex() + "\n" for s in inputs),
                         capture_output=True, text=True, check=False)
    if run.returncode != 0:
        print(f"{arguments.show_paths} exited with {run.returncode}: {run.stderr.strip()}")
        return 1
    outputs = run.stdout.splitlines()
    if len(outputs) != len(inputs):
        print(f"{len(inputs)} strings sent, {len(outputs)} results received")
        return 1

    mismatches = 0
    for given, shown in zip(inputs, outputs):
        expected = given.decode("utf-8", "replace").encode("utf-8").hex()
        if shown != expected:
            mismatches += 1
            if mismatches <= 10:
                print(f"input {given.hex()}: display_path gives {shown}, Python gives {expected}")
    if mismatches:
        print(f"{mismatches} of {len(inputs)} byte strings differ")
        return 1
    print(f"{len(inputs)} byte strings (seed {arguments.seed}): display_path agrees with Python")
    return 0


if __name__ == "__main__":
    sys.exit(main())
