#!/usr/bin/env python3
"""Checks every entry of the exponential's table in exp_algorithm.h against
its definition, with exact integer arithmetic:

    tab[2k]     = the bits of T[k], the double nearest to (2^(k/128) - H[k]) / H[k]
    tab[2k + 1] = the bits of H[k], the double nearest to 2^(k/128), minus k << 45

    check_exp_table.py path/to/exp_algorithm.h
"""
import math
import re
import struct
import sys
from fractions import Fraction

N = 128
PRECISION = 300  # bits of 2^(k/N) computed exactly, far more than the 106 a tail needs


def bits(d):
    return struct.unpack('<Q', struct.pack('<d', d))[0]


def main(path):
    text = open(path).read()
    body = re.search(r'kTable\[2 \* kN\] = \{(.*?)\};', text, re.S).group(1)
    words = [int(w, 16) for w in re.findall(r'0x[0-9a-fA-F]{16}', body)]
    if len(words) != 2 * N:
        print(f'{len(words)} table words, not {2 * N}')
        return 1
    wrong = 0
    for k in range(N):
        # floor(2^(k/N) * 2^PRECISION): the integer N-th root of 2^(k + N * PRECISION),
        # as seven nested integer square roots (floor(sqrt(floor(sqrt(n)))) = floor(n^(1/4))).
        root = 1 << (k + N * PRECISION)
        for _ in range(7):
            root = math.isqrt(root)
        low, high = Fraction(root, 1 << PRECISION), Fraction(root + 1, 1 << PRECISION)
        h = float(low)  # int / int rounds to nearest: the double nearest to 2^(k/N)
        if h != float(high):
            print(f'entry {k}: 2^(k/N) too close to a rounding boundary to decide')
            wrong += 1
            continue
        if k == 0:
            t = 0.0
        else:
            t = float((low - Fraction(h)) / Fraction(h))
            if t != float((high - Fraction(h)) / Fraction(h)):
                print(f'entry {k}: the tail is too close to a rounding boundary to decide')
                wrong += 1
                continue
        expected = (bits(t), (bits(h) - (k << 45)) % (1 << 64))
        got = (words[2 * k], words[2 * k + 1])
        if expected != got:
            print(f'entry {k}: {got[0]:#018x}, {got[1]:#018x} instead of {expected[0]:#018x}, {expected[1]:#018x}')
            wrong += 1
    print(f'{N - wrong} passed, {wrong} failed')
    return 1 if wrong else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1]))
