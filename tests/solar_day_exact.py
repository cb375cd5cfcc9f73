#!/usr/bin/env python3
"""The exact solar day of four sites and dates, for tests/solar_day_test.cpp.

Each formula of the solar day is evaluated in its order, one operation at a
time: sums, differences, products and quotients as IEEE 754 double
operations (Python's floats), sin, cos, tan and acos computed to 300 bits
with mpmath and rounded to the nearest double, as a correctly rounded math
library gives them.  Prints every value with 17 significant digits.
Needs mpmath (Debian package python3-mpmath).
"""
from mpmath import mp, mpf, sin, cos, tan, acos, isnan

mp.prec = 300


def rd(x):
    """x rounded to the nearest double (ties to even)."""
    if isnan(x):
        return float("nan")
    with mp.workprec(53):
        return float(+x)


def add(a, b): return float(a) + float(b)
def sub(a, b): return float(a) - float(b)
def mul(a, b): return float(a) * float(b)
def div(a, b): return float(a) / float(b)
def fsin(a): return a if a == 0 else rd(sin(mpf(a)))  # sin(-0) is -0
def fcos(a): return rd(cos(mpf(a)))
def ftan(a): return a if a == 0 else rd(tan(mpf(a)))


def facos(a):
    return float("nan") if abs(a) > 1 else rd(acos(mpf(a)))


PI = 3.141592653589793
DAYS_BEFORE = [0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334]


def solar_day(lat_deg, lat_min, lat_sec, lon_deg, lon_min, lon_sec, day, month):
    s = {}
    H = -1 if lat_deg < 0 else 1
    G = -1 if lon_deg < 0 else 1
    a = div(mul(H, lat_min), 60)
    a = add(a, lat_deg)
    b = div(mul(H, lat_sec), 3600)
    theta = div(mul(add(a, b), PI), 180)
    a = div(mul(G, lon_min), 60)
    a = add(a, lon_deg)
    b = div(mul(G, lon_sec), 3600)
    lam = add(a, b)
    p = DAYS_BEFORE[month - 1] if month in range(1, 13) else 0
    J = add(p, day)
    d = div(mul(div(mul(sub(J, 81), 360), 365.245), PI), 180)
    delta = div(mul(mul(fsin(d), 23.44), PI), 180)
    h = facos(mul(ftan(delta), ftan(theta)))
    T_sr = div(mul(h, 12), PI)
    T_ss = sub(24, T_sr)
    A = mul(fsin(delta), fsin(theta))
    B = mul(fcos(delta), fcos(theta))
    C2 = sub(mul(fsin(div(mul(sub(J, 80), 12.566370614359172), 373)), 0.17),
             mul(fsin(div(mul(sub(J, 8), 6.283185307179586), 355)), 0.129))
    Q = h == h
    if not Q:
        winter_north = J < 80 or J > 265
        if theta > 0:
            T_sr, T_ss = 0.0, (0.0 if winter_north else 24.0)
        else:
            T_sr, T_ss = 0.0, (24.0 if winter_north else 0.0)
    T1 = mul(mul(T_sr, 15), 0.017453292519943295)
    T2 = mul(mul(T_ss, 15), 0.017453292519943295)
    DAY = sub(T2, T1)
    DAY1 = div(div(mul(DAY, 180), PI), 15)
    return dict(H=H, G=G, theta=theta, lambda_=lam, p=p, J=J, d=d, delta=delta, h=h, Q=Q,
                T_sr=T_sr, T_ss=T_ss, A=A, B=B, C2=C2, T1=T1, T2=T2, DAY=DAY, DAY1=DAY1)


SITES = [
    ("46 3 0 N, 14 30 0 E, 21 June", (46, 3, 0, 14, 30, 0, 21, 6)),
    ("equator, 21 March", (0, 0, 0, 0, 0, 0, 21, 3)),
    ("33 52 0 S, 151 12 36 E, 5 February", (-33, 52, 0, 151, 12, 36, 5, 2)),
    ("78 13 0 N, 15 38 0 W, 21 December (polar night)", (78, 13, 0, -15, 38, 0, 21, 12)),
]

for name, site in SITES:
    s = solar_day(*site)
    print(f"// {name}")
    print("{" + ", ".join(f"{v:.17g}" if isinstance(v, float) else str(v).lower()
                          for v in s.values()) + "},")
