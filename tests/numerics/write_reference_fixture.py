#!/usr/bin/python3
"""Writes tests/data/stats/reference_fits.txt from numpy and scipy, for the
tests of the weighted fits, the fits in y and the quantiles:

- weighted polynomials: numpy.polyfit(x, y, deg, w=1/sigma) with cov=True
  (standard errors scaled by the residual variance) and cov="unscaled";
- a weighted exponential fit in ln y: numpy.polyfit(x, ln y, 1, w=y/sigma),
  the standard deviation of ln y being sigma/y;
- exponential and power fits in y: scipy.optimize.curve_fit (Levenberg-
  Marquardt, tight tolerances, started from the fit of ln y), with and
  without sigma and absolute_sigma;
- quantiles of Student's t and of the normal distribution to 30 digits
  (mpmath: the root of the regularized incomplete beta function, and erfinv;
  scipy.stats.t.ppf is off by up to 1e-9).

Usage: tests/numerics/write_reference_fixture.py
"""

import pathlib

import mpmath
import numpy as np
import scipy.optimize
import scipy.stats

ROOT = pathlib.Path(__file__).resolve().parents[2]
OUT = ROOT / "tests" / "data" / "stats" / "reference_fits.txt"


def block(kind, name, **fields):
    lines = [f"{kind} {name}"]
    for key, value in fields.items():
        values = np.atleast_1d(np.asarray(value, dtype=float)).ravel()
        lines.append(key + " " + " ".join(repr(float(v)) for v in values))
    return "\n".join(lines) + "\nend\n"


def weighted_polynomials(rng):
    out = []
    for name, degree, n in (("quadratic", 2, 30), ("quartic", 4, 200), ("line", 1, 12)):
        x = np.sort(rng.uniform(-2.0, 3.0, n))
        sigma = rng.uniform(0.05, 0.5, n)
        y = 1.0 - 0.7 * x + 0.3 * x ** 2 - 0.05 * x ** degree + sigma * rng.standard_normal(n)
        coefficients, scaled = np.polyfit(x, y, degree, w=1.0 / sigma, cov=True)
        _, unscaled = np.polyfit(x, y, degree, w=1.0 / sigma, cov="unscaled")
        out.append(block("polyfit", name, degree=degree, x=x, y=y, sigma=sigma,
                         coefficients=coefficients[::-1],
                         standard_errors=np.sqrt(np.diag(scaled))[::-1],
                         unscaled_errors=np.sqrt(np.diag(unscaled))[::-1]))
    return out


def curve_fits(rng):
    out = []
    n = 80
    x = np.linspace(0.0, 8.0, n)
    decay = 5.0 * np.exp(-0.6 * x) + 0.3 * rng.standard_normal(n)
    xp = np.linspace(0.5, 10.0, 60)
    power = 2.0 * xp ** 1.5 * (1.0 + 0.05 * rng.standard_normal(60)) + rng.standard_normal(60)
    sigma = 0.1 + 0.05 * xp
    cases = (
        ("noisy decay", "exponential", x, decay, None, False),
        ("power law", "power", xp, power, None, False),
        ("power law, sigma", "power", xp, power, sigma, False),
        ("power law, absolute sigma", "power", xp, power, sigma, True),
    )
    for name, model, cx, cy, csigma, absolute in cases:
        if model == "exponential":
            def f(t, b, a):
                return b * np.exp(a * t)
            keep = cy > 0
            a0, lnb = np.polyfit(cx[keep], np.log(cy[keep]), 1)
        else:
            def f(t, b, a):
                return b * t ** a
            keep = cy > 0
            a0, lnb = np.polyfit(np.log(cx[keep]), np.log(cy[keep]), 1)
        popt, pcov = scipy.optimize.curve_fit(f, cx, cy, p0=(np.exp(lnb), a0), sigma=csigma,
                                              absolute_sigma=absolute, ftol=1e-15, xtol=1e-15,
                                              gtol=1e-15, maxfev=100000)
        weights = 1.0 if csigma is None else 1.0 / csigma ** 2
        sse = float(np.sum(weights * (cy - f(cx, *popt)) ** 2))
        fields = dict(x=cx, y=cy, b=popt[0], a=popt[1], covariance=pcov, sse=sse,
                      nonpositive=int(np.sum(cy <= 0)), absolute=int(absolute))
        if csigma is not None:
            fields["sigma"] = csigma
        out.append(block(model, name, **fields))
    return out


def t_quantile(q, dof):
    mpmath.mp.dps = 40
    nu = mpmath.mpf(dof)

    def upper_tail(t):
        return mpmath.betainc(nu / 2, mpmath.mpf(1) / 2, 0, nu / (nu + t * t),
                              regularized=True) / 2 - (1 - mpmath.mpf(q))
    return float(mpmath.findroot(upper_tail, scipy.stats.t.ppf(q, dof)))


def normal_quantile(q):
    mpmath.mp.dps = 40
    return float(mpmath.sqrt(2) * mpmath.erfinv(2 * mpmath.mpf(q) - 1))


def quantiles():
    rows = [(q, dof, t_quantile(q, dof)) for q in (0.975, 0.995, 0.95, 0.8)
            for dof in (1, 2, 5, 30, 1000)]
    return [block("quantiles", "t", q=[r[0] for r in rows], freedom=[r[1] for r in rows],
                  value=[r[2] for r in rows]),
            block("quantiles", "normal", q=[0.975, 0.995, 0.5, 0.1],
                  value=[normal_quantile(q) for q in (0.975, 0.995, 0.5, 0.1)])]


def weighted_log_fit():
    rng = np.random.default_rng(7)
    x = np.linspace(0.0, 4.0, 25)
    sigma = 0.05 + 0.1 * rng.random(25)
    y = 3.0 * np.exp(0.4 * x) + sigma * rng.standard_normal(25)
    (a, log_b), cov = np.polyfit(x, np.log(y), 1, w=y / sigma, cov=True)
    return [block("lnfit", "exponential, sigma", x=x, y=y, sigma=sigma, b=np.exp(log_b), a=a,
                  log_b_error=np.sqrt(cov[1, 1]), a_error=np.sqrt(cov[0, 0]))]


def main():
    rng = np.random.default_rng(20240519)
    text = weighted_polynomials(rng) + curve_fits(rng) + quantiles() + weighted_log_fit()
    OUT.write_text("".join(text))


if __name__ == "__main__":
    main()
