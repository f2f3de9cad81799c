"""Exact least squares over the rationals: the points as the doubles they
are, every sum and the solve in fractions, the square roots to 40 digits.
Shared by the fixture writers of tests/numerics and by bench/batch_lre.py."""

import decimal
from fractions import Fraction

import mpmath

decimal.getcontext().prec = 50
mpmath.mp.dps = 60


def solve(matrix, rhs):
    """Gauss-Jordan over the rationals: the solution and the inverse."""
    m = len(matrix)
    work = [list(row) + list(rhs_row) for row, rhs_row in
            zip(matrix, ([rhs[i]] + [Fraction(int(i == j)) for j in range(m)]
                         for i in range(m)))]
    for i in range(m):
        pivot = next(r for r in range(i, m) if work[r][i] != 0)
        work[i], work[pivot] = work[pivot], work[i]
        lead = work[i][i]
        work[i] = [value / lead for value in work[i]]
        for r in range(m):
            if r != i and work[r][i] != 0:
                factor = work[r][i]
                work[r] = [a - factor * b for a, b in zip(work[r], work[i])]
    return [row[m] for row in work], [row[m + 1:] for row in work]


def square_root(value):
    """A non-negative fraction's square root as a float, correctly rounded."""
    return float((decimal.Decimal(value.numerator) / decimal.Decimal(value.denominator)).sqrt())


def fit(x, y, degree, intercept=True, weights=None):
    """The exact weighted least-squares polynomial of the given degree in x;
    every figure rounded once to a double (None where undefined)."""
    n = len(x)
    xs = [Fraction(v) for v in x]
    ys = [Fraction(v) for v in y]
    ws = [Fraction(v) for v in weights] if weights else [Fraction(1)] * n
    first = 0 if intercept else 1
    exponents = list(range(first, degree + 1))
    m = len(exponents)
    top = 2 * degree
    sums = [Fraction(0)] * (top + 1)
    rhs = [Fraction(0)] * (degree + 1)
    for xv, yv, wv in zip(xs, ys, ws):
        power = wv
        for i in range(top + 1):
            sums[i] += power
            if i <= degree:
                rhs[i] += power * yv
            power *= xv
    normal = [[sums[j + k] for k in exponents] for j in exponents]
    coefficients, inverse = solve(normal, [rhs[j] for j in exponents])
    sse = Fraction(0)
    for xv, yv, wv in zip(xs, ys, ws):
        residual = yv - sum(c * xv ** e for c, e in zip(coefficients, exponents))
        sse += wv * residual * residual
    weight = sum(ws)
    if intercept:
        mean = sum(wv * yv for wv, yv in zip(ws, ys)) / weight
        sst = sum(wv * (yv - mean) ** 2 for wv, yv in zip(ws, ys))
    else:
        sst = sum(wv * yv * yv for wv, yv in zip(ws, ys))
    freedom = n - m
    variance = sse / freedom if freedom > 0 else None
    result = {
        "coefficients": [float(c) for c in coefficients],
        "unscaled_errors": [square_root(inverse[j][j]) for j in range(m)],
        "sse": float(sse),
        "r_squared": float(1 - sse / sst) if sst != 0 else None,
        "residual_sd": square_root(variance) if variance is not None else None,
        "standard_errors": ([square_root(variance * inverse[j][j]) for j in range(m)]
                            if variance is not None else None),
        "condition": condition(normal),
    }
    return result


def condition(normal):
    """The 2-norm condition number of the design with unit columns, from its
    normal matrix, in 60-digit arithmetic."""
    m = len(normal)
    big = [[mpmath.mpf(v.numerator) / v.denominator for v in row] for row in normal]
    scaled = mpmath.matrix(m, m)
    for j in range(m):
        for k in range(m):
            scaled[j, k] = big[j][k] / mpmath.sqrt(big[j][j] * big[k][k])
    eigenvalues = mpmath.eigsy(scaled, eigvals_only=True)
    values = [eigenvalues[i] for i in range(m)]
    return float(mpmath.sqrt(max(values) / min(values)))
