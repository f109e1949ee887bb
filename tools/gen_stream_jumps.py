#!/usr/bin/env python3
"""Writes lib/engine/stream_jumps.inc: the jump polynomials that move the
engine (xoshiro256**) on by d x 16^j streams of 2^128 values, for each hexadecimal
digit d = 1..15 at each position j = 0..15 of a stream number.

Entry [j][d - 1] is x^(d * 16^j * 2^128) mod P, where P is the characteristic
polynomial of xoshiro256's state transition, found here by Berlekamp-Massey on a
bit of the state and checked against the published 2^128 jump. Bit n of a
polynomial, at word n / 64, is the coefficient of x^n.

Usage: tools/gen_stream_jumps.py [output.inc]
"""

import os
import sys

MASK = (1 << 64) - 1
PUBLISHED_JUMP = [0x180ec6d33cfd0aba, 0xd5a61266f0c9392c, 0xa9582618e03fc9aa, 0x39abdc4529b1661c]


def rotl(x, k):
    return ((x << k) | (x >> (64 - k))) & MASK


def step(s):
    t = (s[1] << 17) & MASK
    s[2] ^= s[0]
    s[3] ^= s[1]
    s[1] ^= s[2]
    s[0] ^= s[3]
    s[2] ^= t
    s[3] = rotl(s[3], 45)


def characteristic_polynomial():
    state = [0x0123456789abcdef, 0x0fedcba987654321, 0x0f0f0f0f0f0f0f0f, 0x1111222233334444]
    bits = []
    for _ in range(600):
        bits.append(state[0] & 1)
        step(state)
    # Berlekamp-Massey over GF(2): the shortest recurrence of the bit sequence.
    c, b, length, shift = [1], [1], 0, 1
    for n, bit in enumerate(bits):
        d = bit
        for i in range(1, length + 1):
            d ^= c[i] & bits[n - i]
        if d == 0:
            shift += 1
            continue
        previous = c[:]
        c = c + [0] * max(0, len(b) + shift - len(c))
        for i, coefficient in enumerate(b):
            c[i + shift] ^= coefficient
        if 2 * length <= n:
            length, b, shift = n + 1 - length, previous, 1
        else:
            shift += 1
    assert length == 256
    return sum(1 << (length - i) for i, coefficient in enumerate(c[:length + 1]) if coefficient)


def multiply(a, b, p):
    product = 0
    while b:
        if b & 1:
            product ^= a
        b >>= 1
        a <<= 1
        if a >> 256:
            a ^= p
    return product


def words(polynomial):
    return [(polynomial >> (64 * w)) & MASK for w in range(4)]


def main():
    output = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), '..', 'lib', 'engine', 'stream_jumps.inc')
    p = characteristic_polynomial()
    power = 2  # x
    for _ in range(128):
        power = multiply(power, power, p)
    assert words(power) == PUBLISHED_JUMP
    lines = ['// Written by tools/gen_stream_jumps.py; do not edit.',
             '// [j][d - 1] = x^(d * 16^j * 2^128) mod the characteristic polynomial.']
    for j in range(16):
        lines.append('{{')
        entry = power
        for d in range(1, 16):
            lines.append('    {%s},' % ', '.join('0x%016x' % w for w in words(entry)))
            entry = multiply(entry, power, p)
        lines.append('}},')
        power = entry  # x^(16^(j + 1) * 2^128)
    with open(output, 'w') as f:
        f.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
