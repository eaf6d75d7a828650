"""Reference for the number formatting test: formats each value with
Python's exact decimal arithmetic (halfway cases away from zero) and reports
every line where the C++ output differs.

Input lines: <value as C hex float> <precision> <digits> <general> <fixed> <exponent 2-digit>
Output: the mismatches, then a last line "<n> lines <m> mismatches".
"""
import sys
from decimal import Decimal, ROUND_HALF_UP, getcontext

getcontext().prec = 60  # enough for every rounded result; operands stay exact


def significant(x, p):
    """|x| rounded to p significant digits: (digits, X) with value 0.digits * 10^X."""
    if x == 0:
        return "", 0
    adj = x.adjusted()
    r = x.quantize(Decimal(1).scaleb(adj - p + 1), rounding=ROUND_HALF_UP)
    if r.adjusted() != adj:
        adj = r.adjusted()
        r = x.quantize(Decimal(1).scaleb(adj - p + 1), rounding=ROUND_HALF_UP)
    digits = "".join(map(str, r.as_tuple().digits)).lstrip("0")
    return digits, r.adjusted() + 1


def general(v, p):
    if v == 0:
        return "0"
    d, x = significant(abs(v), p)
    d = d.rstrip("0")
    if x > p or x < -3:
        s = d[0] + ("." + d[1:] if len(d) > 1 else "") + "E" + str(x - 1)
    elif x <= 0:
        s = "0." + "0" * (-x) + d
    else:
        whole, frac = (d + "0" * x)[:x], d[x:]
        s = whole + ("." + frac if frac else "")
    return ("-" if v < 0 else "") + s


def fixed(v, p, n):
    if v == 0:
        return "0" + ("." + "0" * n if n else "")
    d, x = significant(abs(v), p)
    if x > p:
        return general(v, p)
    if x - p < -n:
        r = abs(v).quantize(Decimal(1).scaleb(-n), rounding=ROUND_HALF_UP)
    else:
        r = Decimal(int(d)).scaleb(x - len(d))
    s = format(r, "f")
    whole, _, frac = s.partition(".")
    s = whole + ("." + (frac + "0" * n)[:n] if n else "")
    if v < 0 and any(c not in "0." for c in s):
        s = "-" + s
    return s


def exponent(v, p, n=2):
    d, x = ("", 1) if v == 0 else significant(abs(v), p)
    d = (d + "0" * p)[:p]
    e = x - 1
    s = d[0] + ("." + d[1:] if p > 1 else "") + "E" + ("-" if e < 0 else "+") + str(abs(e)).rjust(n, "0")
    return ("-" + s) if v < 0 and d.strip("0") else s


lines = mismatches = 0
with open(sys.argv[1]) as f:
    for line in f:
        h, p, n, g, fx, ex = line.split()
        v = Decimal(float.fromhex(h))
        p, n = int(p), int(n)
        lines += 1
        for name, got, want in (("general", g, general(v, p)), ("fixed", fx, fixed(v, p, n)),
                                ("exponent", ex, exponent(v, p))):
            if got != want:
                mismatches += 1
                if mismatches <= 20:
                    print(name, h, p, n, "got", got, "want", want)
print(lines, "lines", mismatches, "mismatches")
