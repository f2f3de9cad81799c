#!/usr/bin/python3
"""Writes the fixtures of the user's-model tests, from independent numbers:

- tests/data/stats/model_fits.txt:
  - scipy.optimize.curve_fit (its defaults: MINPACK's Levenberg-Marquardt
    with a difference Jacobian) on a few noisy models, with and without sigma
    and absolute_sigma: the parameters, their covariance and the sum of
    squares it reaches;
  - statsmodels' WLS on a quadratic and on ln y of a decay, weights 1/sigma^2
    (ln y's sigma being sigma/y): parameters, standard errors, R², the 95%
    confidence intervals;
  - scipy.optimize.least_squares with bounds whose unbounded optimum lies
    outside them (tolerances at their tightest).
- tests/data/stats/dd_functions.txt: the elementary functions at chosen
  arguments to 60 digits (mpmath), each as the nearest double and the double
  nearest the rest.

Needs Debian's python3-numpy, python3-scipy, python3-mpmath and
python3-statsmodels (installed for this script only:
apt-get install python3-statsmodels). The formulas of the models are in
tests/numerics/model_fit_test.cpp beside the block names used here.

Usage: tests/numerics/write_model_fixtures.py
"""

import pathlib

import mpmath
import numpy as np
import scipy.optimize
import statsmodels.api as sm

ROOT = pathlib.Path(__file__).resolve().parents[2]
FITS = ROOT / "tests" / "data" / "stats" / "model_fits.txt"
FUNCTIONS = ROOT / "tests" / "data" / "stats" / "dd_functions.txt"


def block(kind, name, **fields):
    lines = [f"{kind} {name}"]
    for key, value in fields.items():
        values = np.atleast_1d(np.asarray(value, dtype=float)).ravel()
        lines.append(key + " " + " ".join(repr(float(v)) for v in values))
    return "\n".join(lines) + "\nend\n"


def decay(x, a, b, c):
    return a * np.exp(-b * x) + c


def gaussian(x, h, m, s, d):
    return h * np.exp(-((x - m) ** 2) / (2 * s ** 2)) + d


def logistic(x, top, k, x0):
    return top / (1 + np.exp(-k * (x - x0)))


def rational(x, a, b, c):
    return (a + b * x) / (1 + c * x)


def two_predictors(X, a, b, c):
    return a * X[0] ** b * X[1] ** c


def curve_fits(rng):
    out = []
    x = np.linspace(0.0, 10.0, 200)
    cases = [
        ("decay", decay, x, decay(x, 5.0, 0.4, 1.0) + 0.05 * rng.standard_normal(x.size),
         [1.0, 1.0, 1.0]),
    ]
    xg = np.linspace(-5.0, 5.0, 150)
    cases.append(("gaussian", gaussian, xg,
                  gaussian(xg, 3.0, 0.7, 1.2, 0.5) + 0.1 * rng.standard_normal(xg.size),
                  [1.0, 0.0, 1.0, 0.0]))
    xl = np.linspace(-3.0, 7.0, 120)
    cases.append(("logistic", logistic, xl,
                  logistic(xl, 10.0, 1.3, 2.0) + 0.2 * rng.standard_normal(xl.size),
                  [5.0, 1.0, 1.0]))
    xr = np.linspace(0.0, 20.0, 80)
    cases.append(("rational", rational, xr,
                  rational(xr, 1.0, 3.0, 0.4) + 0.05 * rng.standard_normal(xr.size),
                  [1.0, 1.0, 1.0]))
    for name, f, xs, ys, start in cases:
        popt, pcov = scipy.optimize.curve_fit(f, xs, ys, p0=start)
        sse = float(np.sum((ys - f(xs, *popt)) ** 2))
        out.append(block("curve_fit", name, x=xs, y=ys, start=start, parameters=popt,
                         covariance=pcov, sse=sse))
    # Two predictors: x1 and x2 as rows.
    x1 = rng.uniform(1.0, 10.0, 90)
    x2 = rng.uniform(1.0, 10.0, 90)
    y2 = two_predictors((x1, x2), 2.0, 0.6, 0.3) * (1 + 0.02 * rng.standard_normal(90))
    popt, pcov = scipy.optimize.curve_fit(two_predictors, (x1, x2), y2, p0=[1.0, 0.5, 0.5])
    sse = float(np.sum((y2 - two_predictors((x1, x2), *popt)) ** 2))
    out.append(block("curve_fit", "two_predictors", x=x1, x2=x2, y=y2, start=[1.0, 0.5, 0.5],
                     parameters=popt, covariance=pcov, sse=sse))
    # Weighted: sigma growing with x, the standard errors scaled and absolute.
    sigma = 0.02 + 0.03 * x
    yw = decay(x, 5.0, 0.4, 1.0) + sigma * rng.standard_normal(x.size)
    for absolute in (False, True):
        popt, pcov = scipy.optimize.curve_fit(decay, x, yw, p0=[1.0, 1.0, 1.0], sigma=sigma,
                                              absolute_sigma=absolute)
        sse = float(np.sum(((yw - decay(x, *popt)) / sigma) ** 2))
        out.append(block("curve_fit", "weighted_absolute" if absolute else "weighted", x=x, y=yw,
                         sigma=sigma, start=[1.0, 1.0, 1.0], parameters=popt, covariance=pcov,
                         sse=sse))
    return out


def weighted_least_squares(rng):
    out = []
    x = np.linspace(-2.0, 3.0, 40)
    sigma = rng.uniform(0.05, 0.4, x.size)
    y = 1.0 - 0.7 * x + 0.3 * x ** 2 + sigma * rng.standard_normal(x.size)
    design = np.column_stack([np.ones_like(x), x, x ** 2])
    fit = sm.WLS(y, design, weights=1.0 / sigma ** 2).fit()
    interval = fit.conf_int(alpha=0.05)
    out.append(block("wls", "quadratic", x=x, y=y, sigma=sigma, parameters=fit.params,
                     standard_errors=fit.bse, r_squared=fit.rsquared, lower=interval[:, 0],
                     upper=interval[:, 1], sse=fit.ssr))
    # ln y = a + b x: the sigma of ln y is sigma / y.
    xl = np.linspace(0.0, 4.0, 30)
    sl = rng.uniform(0.02, 0.1, xl.size)
    yl = 3.0 * np.exp(-0.5 * xl) + sl * rng.standard_normal(xl.size)
    fit = sm.WLS(np.log(yl), np.column_stack([np.ones_like(xl), xl]),
                 weights=(yl / sl) ** 2).fit()
    out.append(block("wls", "log_decay", x=xl, y=yl, sigma=sl, parameters=fit.params,
                     standard_errors=fit.bse, r_squared=fit.rsquared, sse=fit.ssr))
    return out


def bounded(rng):
    x = np.linspace(0.0, 10.0, 100)
    y = decay(x, 5.0, 0.4, 1.0) + 0.05 * rng.standard_normal(x.size)
    # c is kept within [0, 0.5] although it would be near 1 unbounded.
    result = scipy.optimize.least_squares(
        lambda p: decay(x, *p) - y, [1.0, 1.0, 0.2], bounds=([-np.inf, -np.inf, 0.0],
                                                             [np.inf, np.inf, 0.5]),
        xtol=1e-15, ftol=1e-15, gtol=1e-15)
    return [block("bounded", "decay_offset", x=x, y=y, start=[1.0, 1.0, 0.2],
                  lower=[-1e308, -1e308, 0.0], upper=[1e308, 1e308, 0.5],
                  parameters=result.x, sse=float(2 * result.cost))]


def split(value):
    hi = float(value)
    lo = float(value - mpmath.mpf(hi))
    return hi, lo


def functions():
    mpmath.mp.prec = 200
    f = mpmath
    table = {
        "exp": (f.exp, [-650.5, -100.0, -10.0, -1.5, -0.3, -1e-5, 0.0, 1e-10, 0.2, 0.34,
                        0.5, 1.0, 3.7, 10.0, 100.0, 700.0, 709.7]),
        "log": (f.log, [1e-200, 1e-10, 0.5, 0.9999999, 1.0, 1.000000000000001, 2.0, 10.0, 1e10,
                        1e300]),
        "log10": (f.log10, [1e-5, 0.3, 2.0, 1000.0, 7.5e12]),
        "sqrt": (f.sqrt, [1e-200, 0.5, 2.0, 3.0, 1e10]),
        "sin": (f.sin, [-100.0, -3.0, -1.0, -0.1, 1e-8, 0.5, 0.785, 1.0, 1.5707963, 2.0,
                        3.14159, 10.0, 1000.0, 1e6]),
        "cos": (f.cos, [-100.0, -3.0, -1.0, -0.1, 1e-8, 0.5, 0.785, 1.0, 1.5, 2.0, 3.14159, 10.0,
                        1000.0, 1e6]),
        "tan": (f.tan, [-3.0, -1.0, -0.1, 1e-8, 0.5, 1.0, 1.5, 2.0, 10.0]),
        "asin": (f.asin, [-1.0, -0.999, -0.5, 0.0, 1e-9, 0.3, 0.9, 0.99999, 1.0]),
        "acos": (f.acos, [-1.0, -0.999, -0.5, 0.0, 1e-9, 0.3, 0.9, 0.99999, 1.0]),
        "atan": (f.atan, [-1e10, -5.0, -1.0, -0.1, 0.0, 1e-12, 0.3, 1.0, 7.0, 1e8]),
        "sinh": (f.sinh, [-50.0, -3.0, -0.9, -0.1, -1e-8, 0.0, 1e-6, 0.3, 0.99, 1.0, 2.0, 20.0,
                          300.0]),
        "cosh": (f.cosh, [-50.0, -3.0, -0.9, -0.1, -1e-8, 0.0, 1e-6, 0.3, 0.99, 1.0, 2.0, 20.0,
                          300.0]),
        "tanh": (f.tanh, [-50.0, -3.0, -0.9, -0.1, -1e-8, 0.0, 1e-6, 0.3, 0.99, 1.0, 2.0, 20.0]),
        "erf": (f.erf, [-6.0, -2.5, -1.0, -0.3, 0.0, 1e-8, 0.2, 0.9, 1.5, 1.999, 2.0, 2.5, 3.5,
                        4.0, 5.0, 6.0]),
        "erfc": (f.erfc, [-6.0, -2.5, -1.0, -0.3, 0.0, 1e-8, 0.2, 0.9, 1.5, 1.999, 2.0, 2.5, 3.5,
                          4.0, 5.0, 6.0, 10.0, 20.0]),
    }
    out = []
    for name, (function, arguments) in table.items():
        # Each argument also with a low part, so that both halves count.
        his, los, vhi, vlo = [], [], [], []
        for a in arguments:
            for lo in (0.0, a * 2.0 ** -60):
                argument = mpmath.mpf(a) + mpmath.mpf(lo)
                if name in ("asin", "acos") and abs(argument) > 1:
                    continue
                hi, rest = split(function(argument))
                his.append(a)
                los.append(lo)
                vhi.append(hi)
                vlo.append(rest)
        out.append(block("dd", name, a_hi=his, a_lo=los, v_hi=vhi, v_lo=vlo))
    pairs = [(2.0, 0.5), (10.0, -3.5), (0.3, 7.25), (-2.0, 3.0), (-2.0, 4.0), (1.5, 100.5),
             (7.0, 13.0), (0.5, -20.0), (3.0, 1.0 / 3.0)]
    vhi, vlo = [], []
    for a, b in pairs:
        value = mpmath.power(mpmath.mpf(a), mpmath.mpf(b))
        hi, rest = split(mpmath.re(value))
        vhi.append(hi)
        vlo.append(rest)
    out.append(block("dd", "pow", a_hi=[p[0] for p in pairs], b_hi=[p[1] for p in pairs],
                     v_hi=vhi, v_lo=vlo))
    return out


def main():
    rng = np.random.default_rng(20250130)
    FITS.write_text("".join(curve_fits(rng) + weighted_least_squares(rng) + bounded(rng)))
    FUNCTIONS.write_text("".join(functions()))
    print(f"wrote {FITS.relative_to(ROOT)} and {FUNCTIONS.relative_to(ROOT)}")


if __name__ == "__main__":
    main()
