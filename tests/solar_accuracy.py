"""The model's solar day against NOAA's solar equations, and the bounds the guide states.

    solar_accuracy.py SOURCE_DIR
        the test: holds every bound of the table "Bounds" of
        SOURCE_DIR/docs/accuracy.md against the differences measured here;
        prints them, and exits with status 1 where one is exceeded or the
        table lacks a bound
    solar_accuracy.py SOURCE_DIR --figure PNG --table MARKDOWN
        the accuracy page's picture and its table of measured differences,
        made when the guide is built

The model's values come from the quorvane package (on PYTHONPATH: a build's
python/ folder): sunrise, sunset and day length at each site and date; its
declination from its sunrise at latitude 45 degrees, where the sunrise hour
angle h from midnight gives it back, cos h = tan(declination) tan(45 degrees).
NOAA's are tests/noaa_solar.py's, typed from NOAA's description.  Over the
years 2021 to 2024 (a whole cycle of leap years), every day.  Needs numpy;
matplotlib (Debian python3-matplotlib) for --figure.
"""

import datetime
import math
import re
import sys
from pathlib import Path

import numpy as np

import noaa_solar as noaa
import quorvane

YEARS = range(2021, 2025)

# name, latitude and longitude (decimal degrees, north and east positive),
# and the group of the bounds table.
SITES = [
    ("Quito", -0.22, -78.51, "tropics"),
    ("Mumbai", 19.08, 72.88, "tropics"),
    ("Rio de Janeiro", -22.91, -43.17, "tropics"),
    ("Cape Town", -33.92, 18.42, "mid-latitudes"),
    ("New York", 40.78, -73.97, "mid-latitudes"),
    ("Hobart", -42.88, 147.33, "mid-latitudes"),
    ("Ljubljana", 46.05, 14.5, "mid-latitudes"),
    ("Punta Arenas", -53.16, -70.91, "high latitudes"),
    ("Helsinki", 60.17, 24.94, "high latitudes"),
    ("Reykjavik", 64.15, -21.94, "polar circles"),
    ("Palmer Station", -64.77, -64.05, "polar circles"),
    ("Rovaniemi", 66.50, 25.73, "polar circles"),
    ("Tromso", 69.65, 18.96, "beyond the polar circles"),
    ("McMurdo Station", -77.85, 166.67, "beyond the polar circles"),
]
BELOW_THE_CIRCLES = ("tropics", "mid-latitudes", "high latitudes", "polar circles")
GROUPS = BELOW_THE_CIRCLES + ("beyond the polar circles",)

MINUTES = 60  # per hour


def dates():
    first, last = datetime.date(YEARS[0], 1, 1), datetime.date(YEARS[-1], 12, 31)
    return [first + datetime.timedelta(days=i) for i in range((last - first).days + 1)]


def model_declination(days):
    """The model's declination, degrees: from its sunrise hour angle at 45 degrees N."""
    sunrise = quorvane.sunrise(np.array(days, dtype="datetime64[D]"), 45.0, 0.0)
    theta = 45 * math.pi / 180  # as the model converts 45 degrees 0' 0"
    return np.degrees(np.arctan(np.cos(sunrise * math.pi / 12) / math.tan(theta)))


class Site:
    """The model's and NOAA's solar day of one site on every date, hours and minutes.

    NOAA's sunrise and sunset are in local mean time: the time of the site's
    own meridian, UTC + longitude / 15, as a clock set to it would read."""

    def __init__(self, name, latitude, longitude, group, days):
        self.name, self.latitude, self.group = name, latitude, group
        when = np.array(days, dtype="datetime64[D]")
        self.sunrise = quorvane.sunrise(when, latitude, longitude)
        self.sunset = quorvane.sunset(when, latitude, longitude)
        self.day_length = quorvane.day_length(when, latitude, longitude)
        reference = [noaa.SolarDay(latitude, longitude, d) for d in days]
        z90, z = noaa.GEOMETRIC_ZENITH, noaa.REFRACTED_ZENITH
        self.geometric_day = np.array([r.day_length(z90) for r in reference])
        self.refracted_day = np.array([r.day_length(z) for r in reference])
        self.mean_time_sunrise = np.array([r.sunrise_mean(z) for r in reference])
        self.mean_time_sunset = np.array([r.sunset_mean(z) for r in reference])

    def geometric_minutes(self):
        """Model's day length less NOAA's geometric day length, minutes."""
        return (self.day_length - self.geometric_day) * MINUTES

    def refracted_minutes(self):
        """Model's day length less NOAA's day length with refraction, minutes."""
        return (self.day_length - self.refracted_day) * MINUTES

    def mean_time_minutes(self):
        """Model's sunrise and sunset less NOAA's in local mean time (with
        refraction), minutes, on the days both have them."""
        both = self.both_rise()
        return np.concatenate([(self.sunrise - self.mean_time_sunrise)[both],
                               (self.sunset - self.mean_time_sunset)[both]]) * MINUTES

    def both_rise(self):
        """The dates on which the sun rises and sets in the model and in NOAA's
        day with refraction."""
        return ((self.day_length > 0) & (self.day_length < 24)
                & (self.refracted_day > 0) & (self.refracted_day < 24))

    def polar_days_apart(self):
        """The longest run of dates on which one of the model and NOAA's
        geometric day has polar day or night and the other has not."""
        def polar(length):
            return (length == 0) | (length == 24)
        apart = (polar(self.day_length) != polar(self.geometric_day)) | (
            polar(self.day_length) & (self.day_length != self.geometric_day))
        longest = run = 0
        for a in apart:
            run = run + 1 if a else 0
            longest = max(longest, run)
        return longest

    def relative_refraction_percent(self):
        """NOAA's day with refraction against the model's day, percent longer, on
        days with a day length under 24 h in both."""
        some = (self.day_length > 0) & (self.day_length < 24) & (self.refracted_day < 24)
        return (self.refracted_day[some] / self.day_length[some] - 1) * 100


class Measures:
    """Everything measured, by quantity and group: the largest |difference|."""

    def __init__(self):
        self.days = dates()
        self.sites = [Site(*s, self.days) for s in SITES]
        series = np.array([math.degrees(noaa.SolarDay(45.0, 0.0, d).declination)
                           for d in self.days])
        calculator = [noaa.calculator_declination_and_equation_of_time(noaa.julian_day(d, 12))
                      for d in self.days]
        self.model_declination = model_declination(self.days)
        self.series_declination = series
        self.calculator_declination = np.degrees([c[0] for c in calculator])
        self.series_equation_of_time = np.array(
            [noaa.SolarDay(45.0, 0.0, d).equation_of_time for d in self.days])
        self.calculator_equation_of_time = np.array([c[1] for c in calculator])

    def in_group(self, group):
        return [s for s in self.sites if s.group == group]

    def largest(self, quantity, group):
        """The largest |model - NOAA| of `quantity` over `group` (degrees, minutes, days)."""
        if quantity == "declination":
            return np.abs(self.model_declination - self.series_declination).max()
        if quantity == "calculator declination":
            return np.abs(self.model_declination - self.calculator_declination).max()
        if quantity == "reference declination":
            return np.abs(self.series_declination - self.calculator_declination).max()
        if quantity == "reference equation of time":
            return np.abs(self.series_equation_of_time - self.calculator_equation_of_time).max()
        sites = self.in_group(group)
        if quantity == "polar days":
            return max(s.polar_days_apart() for s in sites)
        measure = {"geometric day": Site.geometric_minutes,
                   "refracted day": Site.refracted_minutes,
                   "mean time": Site.mean_time_minutes}[quantity]
        return max(np.abs(measure(s)).max() for s in sites)


# The bounds table of docs/accuracy.md: its quantity column's texts, and the
# groups each must be bounded for.
QUANTITIES = {
    "declination against NOAA's series": ("declination", ("every site",)),
    "declination against NOAA's calculator": ("calculator declination", ("every site",)),
    "day length against the geometric day": ("geometric day", BELOW_THE_CIRCLES),
    "day length against the day with refraction": ("refracted day", BELOW_THE_CIRCLES),
    "sunrise and sunset against local mean time": ("mean time", BELOW_THE_CIRCLES),
    "start and end of polar day and night": ("polar days", ("beyond the polar circles",)),
    "NOAA's series against NOAA's calculator: declination":
        ("reference declination", ("every site",)),
    "NOAA's series against NOAA's calculator: equation of time":
        ("reference equation of time", ("every site",)),
}
UNITS = {"°": 1.0, "min": 1.0, "days": 1.0}


def bounds_table(page):
    """The rows (quantity, group, bound) of the table headed "| Bound |"."""
    lines = page.split("\n")
    start = next((i for i, line in enumerate(lines) if line.startswith("| Bound |")), None)
    if start is None:
        raise SystemExit("docs/accuracy.md: no table headed '| Bound |'")
    rows = []
    for line in lines[start + 2:]:
        if not line.startswith("|"):
            break
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        quantity, group, bound = cells[0], cells[1], cells[2]
        match = re.fullmatch(r"([0-9.]+) ?(°|min|days)", bound)
        if quantity not in QUANTITIES or match is None:
            raise SystemExit(f"docs/accuracy.md: a bound this test does not know: {line}")
        group = group.split(" (")[0]
        rows.append((quantity, group, float(match.group(1)), bound))
    return rows


def check(source):
    page = (Path(source) / "docs" / "accuracy.md").read_text(encoding="utf-8")
    rows = bounds_table(page)
    measures = Measures()
    faults = []
    for quantity, (key, groups) in QUANTITIES.items():
        for group in groups:
            if not any(r[0] == quantity and r[1] == group for r in rows):
                faults.append(f"docs/accuracy.md states no bound of {quantity!r} for {group!r}")
    for quantity, group, bound, text in rows:
        key, groups = QUANTITIES[quantity]
        if group not in groups:
            faults.append(f"{quantity}: the group {group!r} is none of {groups}")
            continue
        found = measures.largest(key, group)
        verdict = "ok" if found <= bound else "EXCEEDED"
        print(f"{quantity}, {group}: largest {found:.3f}, bound {text}: {verdict}")
        if found > bound:
            faults.append(f"{quantity}, {group}: {found:.3f} exceeds the bound {text}")
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


def table(measures, path):
    """The page's table of what was measured, per site (Markdown)."""
    lines = ["| Site | Latitude | Day length against the geometric day (min) "
             "| Against the day with refraction (min) | NOAA's day with refraction "
             "is longer by (median) | Sunrise and sunset against local mean time (min) |",
             "|---|---|---|---|---|---|"]
    for s in measures.sites:
        geometric, refracted = s.geometric_minutes(), s.refracted_minutes()
        relative = s.relative_refraction_percent()
        if s.group == "beyond the polar circles":
            clock = f"polar day and night start and end up to {s.polar_days_apart()} days apart"
        else:
            c = s.mean_time_minutes()
            clock = f"{c.min():+.1f} to {c.max():+.1f}"
        lines.append(f"| {s.name} | {s.latitude:+.2f}° | {geometric.min():+.1f} to "
                     f"{geometric.max():+.1f} | {refracted.min():+.1f} to {refracted.max():+.1f} "
                     f"| {np.median(relative):.2f} % | {clock} |")
    d = measures.model_declination - measures.series_declination
    r = measures.series_declination - measures.calculator_declination
    e = measures.series_equation_of_time - measures.calculator_equation_of_time
    lines += ["", f"The model's declination less the series': {d.min():+.3f}° to "
              f"{d.max():+.3f}°.  The series less NOAA's calculator: declination "
              f"{r.min():+.3f}° to {r.max():+.3f}°, equation of time {e.min():+.2f} to "
              f"{e.max():+.2f} min (the series' equation of time itself: "
              f"{measures.series_equation_of_time.min():+.1f} to "
              f"{measures.series_equation_of_time.max():+.1f} min).", ""]
    Path(path).write_text("\n".join(lines), encoding="utf-8")


def figure(measures, path):
    """Four panels over the day of the year: the declination, the day length
    against both of NOAA's days, and sunrise against local mean time."""
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    year_day = np.array([d.timetuple().tm_yday for d in measures.days])
    first_year = np.array([d.year == 2023 for d in measures.days])
    below = [s for s in measures.sites if s.group != "beyond the polar circles"]
    colours = plt.get_cmap("viridis")
    fig, axes = plt.subplots(2, 2, figsize=(12, 8.5), sharex=True)
    (dec, geo), (ref, clock) = axes
    x = year_day[first_year]
    dec.plot(x, (measures.model_declination - measures.series_declination)[first_year],
             color="black", label="model − NOAA's series")
    dec.plot(x, (measures.model_declination - measures.calculator_declination)[first_year],
             color="grey", linestyle="--", label="model − NOAA's calculator")
    dec.set_title("Declination, model − NOAA (degrees)")
    dec.legend(loc="lower left", fontsize=8)
    for i, s in enumerate(sorted(below, key=lambda s: abs(s.latitude))):
        colour = colours(i / (len(below) - 1))
        label = f"{s.name} ({s.latitude:+.1f}°)"
        geo.plot(x, s.geometric_minutes()[first_year], color=colour, label=label)
        ref.plot(x, s.refracted_minutes()[first_year], color=colour, label=label)
        rise = np.where(s.both_rise(), (s.sunrise - s.mean_time_sunrise) * MINUTES, np.nan)
        clock.plot(x, rise[first_year], color=colour, label=label)
    geo.set_title("Day length, model − NOAA's geometric day (minutes)")
    ref.set_title("Day length, model − NOAA's day with refraction (minutes)")
    clock.set_title("Sunrise, model − NOAA in local mean time (minutes)")
    geo.legend(loc="upper left", fontsize=7, ncol=2)
    for axis in (dec, geo, ref, clock):
        axis.axhline(0, color="black", linewidth=0.5)
        axis.grid(True, linewidth=0.3)
    for axis in (ref, clock):
        axis.set_xlabel("day of the year 2023")
    fig.suptitle("The model's solar day against NOAA's solar equations, "
                 "12 sites from the equator to the polar circles")
    fig.tight_layout()
    fig.savefig(path, dpi=100)


def main(argv):
    source = argv[1]
    if len(argv) == 2:
        return check(source)
    options = dict(zip(argv[2::2], argv[3::2]))
    measures = Measures()
    figure(measures, options["--figure"])
    table(measures, options["--table"])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
