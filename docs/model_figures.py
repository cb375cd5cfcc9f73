"""The model page's pictures of the two evaluations of the shape factor.

    model_figures.py OUT_DIR

writes OUT_DIR/model-shape-factor.png (E against the hour of the day, once
a day and through the day, for a positive and a negative beta, at two
sites) and OUT_DIR/model-sunshine.png (the sunshine against the cover for
both evaluations at the same sites), made when the guide is built.

Every value comes from the quorvane package (on PYTHONPATH: a build's
python/ folder): the sunshine and the shape factors of both evaluations,
and the sunrise.  The sine of the sun's elevation through the day, z(w) =
A - cos(w) B, is recovered from them: the sunrise hour angle h gives
cos h = A / B, and E at noon of the model through the day for beta 1 and
the cuboidal shape, 1 - tan(A + B), gives A + B.  E(w) drawn from z(w) is
then checked against the package's E at noon for each beta, and the
daily E against E(w) at the hour angle where the programs take it.
Needs numpy and matplotlib (Debian python3-matplotlib).
"""

import math
import sys
from pathlib import Path

import numpy as np

import quorvane

DATE = "2014-03-21"
# name, latitude, longitude: a mid-latitude site and one where the noon
# sun stands near the zenith at the equinox.
SITES = [("Ljubljana, 46.05° N", 46.05, 14.5), ("Singapore, 1.35° N", 1.35, 103.8)]
BETAS = (0.5, -0.5)
SHAPE = 1  # cuboidal: E1 = 1 - tan(z) U beta
HOURS_PER_RADIAN = 12 / math.pi


class Day:
    """The sun of one site on DATE, from the package's values."""

    def __init__(self, latitude, longitude):
        self.latitude, self.longitude = latitude, longitude
        h = quorvane.sunrise(DATE, latitude, longitude) / HOURS_PER_RADIAN
        noon = math.atan(1 - quorvane.shape_factor(DATE, latitude, longitude, 1.0, SHAPE,
                                                   diurnal=True))
        self.B = noon / (1 + math.cos(h))
        self.A = self.B * math.cos(h)
        self.sunrise, self.sunset = h * HOURS_PER_RADIAN, 24 - h * HOURS_PER_RADIAN

    def z(self, hours):
        """The sine of the sun's elevation at these hours of local solar time."""
        return self.A - np.cos(np.asarray(hours) / HOURS_PER_RADIAN) * self.B

    def factor(self, hours, beta):
        """E1 at these hours with U = +1."""
        return 1 - np.tan(self.z(hours)) * beta

    def daily(self, beta):
        """The programs' E: once a day, at the hour angle near midnight."""
        return quorvane.shape_factor(DATE, self.latitude, self.longitude, beta, SHAPE)

    def daily_hour(self):
        """The hour of the hour angle at which the programs take E (its
        mirror about noon gives the same z)."""
        z = math.atan(1 - self.daily(1.0))
        return math.acos((self.A - z) / self.B) * HOURS_PER_RADIAN


def check(day):
    """The curves drawn are the package's values where it has them."""
    for beta in BETAS:
        noon = quorvane.shape_factor(DATE, day.latitude, day.longitude, beta, SHAPE, diurnal=True)
        assert abs(day.factor(12, beta) - noon) < 1e-9, (beta, noon)
        assert abs(day.factor(day.daily_hour(), beta) - day.daily(beta)) < 1e-9, beta


def shape_factor_figure(days, path, plt):
    fig, axes = plt.subplots(1, len(days), figsize=(10, 4.2), sharey=True)
    night = np.linspace(0, 24, 481)
    for ax, (name, day) in zip(axes, days):
        for beta, colour in zip(BETAS, ("tab:red", "tab:blue")):
            lit = night[(night >= day.sunrise) & (night <= day.sunset)]
            ax.plot(night, day.factor(night, beta), color=colour, lw=0.8, ls=":")
            ax.plot(lit, day.factor(lit, beta), color=colour, lw=2,
                    label=f"through the day, β = {beta:+g}")
            ax.axhline(day.daily(beta), color=colour, lw=1.2, ls="--",
                       label=f"once a day, β = {beta:+g}")
            ax.plot([day.daily_hour()], [day.daily(beta)], "o", color=colour, ms=5,
                    label="the hour angle C2 of the programs' E" if beta < 0 else None)
        ax.axvspan(0, day.sunrise, color="0.9", zorder=0)
        ax.axvspan(day.sunset, 24, color="0.9", zorder=0)
        ax.axhline(1, color="0.4", lw=0.6)
        ax.axhline(0, color="0.4", lw=0.6)
        ax.set_title(f"{name}, {DATE}")
        ax.set_xlim(0, 24)
        ax.set_xticks(range(0, 25, 3))
        ax.set_xlabel("hour of local solar time")
        ax.grid(alpha=0.3)
    axes[0].set_ylabel("shape factor E (cuboidal)")
    axes[0].legend(fontsize=8, loc="upper left")
    fig.tight_layout()
    fig.savefig(path, dpi=100)
    plt.close(fig)


def sunshine_figure(days, path, plt):
    fig, axes = plt.subplots(1, len(days), figsize=(10, 4.2), sharey=True)
    cover = np.linspace(0, 1, 201)
    for ax, (name, day) in zip(axes, days):
        ax.plot(cover, 100 * (1 - cover), color="0.4", lw=0.8, label="100 (1 − N), E = 1")
        for beta, colour in zip(BETAS, ("tab:red", "tab:blue")):
            for diurnal, style, what in ((True, "-", "through the day"),
                                         (False, "--", "once a day")):
                percent = quorvane.sunshine_percent(cover, DATE, day.latitude, day.longitude,
                                                    beta, SHAPE, diurnal=diurnal)
                ax.plot(cover, percent, color=colour, ls=style, lw=1.6,
                        label=f"{what}, β = {beta:+g}")
        ax.set_title(f"{name}, {DATE}")
        ax.set_xlim(0, 1)
        ax.set_ylim(0, 100)
        ax.set_xlabel("cloud cover N")
        ax.grid(alpha=0.3)
    axes[0].set_ylabel("sunshine, % of the day length (cuboidal)")
    axes[0].legend(fontsize=8, loc="lower left")
    fig.tight_layout()
    fig.savefig(path, dpi=100)
    plt.close(fig)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: model_figures.py OUT_DIR")
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    days = [(name, Day(latitude, longitude)) for name, latitude, longitude in SITES]
    for _, day in days:
        check(day)
    shape_factor_figure(days, out / "model-shape-factor.png", plt)
    sunshine_figure(days, out / "model-sunshine.png", plt)


if __name__ == "__main__":
    main()
