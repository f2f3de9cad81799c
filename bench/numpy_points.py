"""What the scripts that set quorvex-batch beside numpy share: the points of
their runs, the CSV file of them, and numpy's five fits."""

import numpy as np


def points(n):
    """x from 0.5 to 2.5, a cubic in x with uniform noise; every y > 0."""
    x = 0.5 + 2.0 * np.arange(n) / n
    noise = np.random.default_rng(12345).random(n) - 0.5
    y = 1.0 + 0.8 * x + 0.3 * x * x - 0.05 * x ** 3 + 0.05 * noise
    return x, y


def write_csv(path, x, y, header=True):
    """17 significant digits, so the file reads back to these doubles; a
    million lines at a time."""
    with open(path, "w", encoding="ascii") as out:
        if header:
            out.write("x,y\n")
        step = 1_000_000
        for start in range(0, len(x), step):
            out.writelines(f"{a!r},{b!r}\n" for a, b in
                           zip(x[start:start + step].tolist(), y[start:start + step].tolist()))


def five_fits(x, y):
    """Linear, exponential, logarithmic, power and polynomial of degree 9."""
    log_x = np.log(x)
    log_y = np.log(y)
    return (np.polyfit(x, y, 1), np.polyfit(x, log_y, 1), np.polyfit(log_x, y, 1),
            np.polyfit(log_x, log_y, 1), np.polyfit(x, y, 9))
