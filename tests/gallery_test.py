"""The gallery's blocks run as written, and what they leave is checked.

    gallery_test.py SOURCE_DIR

Runs every sh, python and r block of the pages of docs/gallery/ through
docs/gallery/blocks.py (the same extraction the guide's build uses), each
page in a fresh temporary folder holding a copy of examples/data/, with the
commands, the Python package and the R package that PATH, PYTHONPATH and
R_LIBS find (ctest sets them to this build's).  Then checks the files the
blocks leave against values reasoned from the providers' published lines
and from the model's documented formulas, never against the commands' own
output: the import against the files read here field by field, the day
length against the geometric day of the model's declination, the sunshine
of the daily model against 100 (1 - N)^E, the fit against its baseline,
the Python and R packages against the commands.
"""

import csv
import math
import sys
import tempfile
from pathlib import Path

import numpy as np
import xarray as xr

SOURCE = Path(sys.argv[1]).resolve()
sys.path.insert(0, str(SOURCE / "docs" / "gallery"))
import blocks  # noqa: E402

DATA = SOURCE / "examples" / "data"
PAGES = sorted(p for p in (SOURCE / "docs" / "gallery").glob("*.md") if p.name != "index.md")
COMMON_YEAR = [0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def rows(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(f))


def number(text):
    return float(text) if text not in ("", "NA") else math.nan


def close(a, b, rel=1e-9, abs_=1e-12):
    return abs(a - b) <= max(rel * max(abs(a), abs(b)), abs_)


def declination(date):
    """The model's declination (radians) on the day of its common year."""
    year, month, day = (int(x) for x in date.split("-"))
    j = COMMON_YEAR[month - 1] + day
    return math.radians(23.44 * math.sin(math.radians(360 * (j - 81) / 365.245)))


def geometric_day_length(date, latitude):
    """Hours from sunrise to sunset of the model's declination, the sun's
    centre on the horizon (no refraction)."""
    x = math.tan(declination(date)) * math.tan(math.radians(latitude))
    return 24 - 24 / math.pi * math.acos(max(-1.0, min(1.0, x)))


def is_png(path):
    return path.is_file() and path.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"


def dwd_days():
    """Date, SDK and NM of every line of the DWD file, read here."""
    days = {}
    with open(DATA / "produkt_klima_tag_19480101_20211231_00433_slice_2000.txt",
              newline="") as f:
        lines = f.read().split("\r\n")
    header = [h.strip() for h in lines[0].split(";")]
    for line in filter(None, lines[1:]):
        fields = dict(zip(header, (x.strip() for x in line.split(";"))))
        d = fields["MESS_DATUM"]
        sdk, nm = float(fields["SDK"]), float(fields["NM"])
        days[f"{d[:4]}-{d[4:6]}-{d[6:]}"] = (None if sdk == -999 else sdk,
                                               None if nm == -999 else nm / 8)
    return days


def best_line(fits, model="cloud_shape"):
    lines = [r for r in fits if r["model"] == model and r["best"] == "yes"]
    return lines[0] if len(lines) == 1 else None


def check_dwd_berlin(folder):
    days = dwd_days()
    check(len(days) == 366, "DWD file: 366 days of 2000")
    check((folder / "st.txt").read_text() == "433 52.4675 0 0 13.4021 0 0\n",
          "dwd-berlin: st.txt is not the station line's 52.4675 N 13.4021 E")
    series = rows(folder / "tempelhof.csv")
    check([r["date"] for r in series] == sorted(days), "dwd-berlin: the series' dates")
    for r in series:
        sdk, cover = days[r["date"]]
        check((sdk is None and r["sunshine_hours"] == "") or number(r["sunshine_hours"]) == sdk,
              f"dwd-berlin: sunshine on {r['date']}")
        check(number(r["cloud_cover"]) == cover and r["cloud_window"] == "24h",
              f"dwd-berlin: cover on {r['date']}")
    fits = rows(folder / "fits.csv")
    baseline = [r for r in fits if r["model"] == "one_minus_n"][0]
    for model in ("cloud_shape", "diurnal_shape"):
        best = best_line(fits, model)
        check(best is not None, f"dwd-berlin: one best {model}")
        if best is None:
            return
        # Beta 0 gives every shape E = 1 (at every hour too), the baseline
        # 1 - N: the best fit of either model cannot be worse.
        check(number(best["rmse_percent"]) <= number(baseline["rmse_percent"]) * (1 + 1e-9),
              f"dwd-berlin: the best {model} is worse than 1 - N")
        check(number(best["n"]) == 365,
              f"dwd-berlin: {model}'s rows (365 days with both values)")
    for r in fits:
        check({"one_year", "cover_24h"} <= set(r["flags"].split(";")),
              f"dwd-berlin: flags one_year and cover_24h on {r['model']} {r['shape']}")
    monthly = rows(folder / "monthly.csv")
    check(sorted({r["period"] for r in monthly}, key=int) == [str(m) for m in range(1, 13)],
          "dwd-berlin: twelve months")
    for name in ("index.html", "summary.csv"):
        check((folder / "report" / name).is_file(), f"dwd-berlin: report/{name}")
    for kind in ("observed", "residuals", "rmse", "beta"):
        check(is_png(folder / "report" / f"433_{kind}.png"), f"dwd-berlin: 433_{kind}.png")
    model = rows(folder / "model.csv")
    check(len(model) == 366, "dwd-berlin: model.csv rows")
    for r in model:
        length = number(r["day_length_hours"])
        check(abs(length - geometric_day_length(r["date"], 52.4675)) < 0.01,
              f"dwd-berlin: day length on {r['date']}")
        n, e, percent = number(r["cloud_cover"]), number(r["shape_factor"]), \
            number(r["model_sunshine_percent"])
        check(close(percent, 100 * (1 - n) ** e), f"dwd-berlin: 100 (1 - N)^E on {r['date']}")
        check(close(number(r["model_sunshine_hours"]), percent / 100 * length),
              f"dwd-berlin: hours on {r['date']}")
    diurnal = rows(folder / "model_diurnal.csv")
    check([r["date"] for r in diurnal] == sorted(days), "dwd-berlin: model_diurnal.csv rows")
    values = [number(r["model_sunshine_percent"]) for r in diurnal]
    check(all(0 <= v <= 100 for v in values), "dwd-berlin: diurnal sunshine within 0-100 %")
    # Through the day the row's shape factor is E at noon, where the sine of
    # the sun's elevation is cos(latitude - declination): for shapes 1 and 2
    # 1 - tan(z) beta (times 4/pi for shape 2), with the fitted beta.
    best = best_line(fits, "diurnal_shape")
    if best["shape"] in ("1", "2"):
        beta = number(best["beta"]) * (1 if best["shape"] == "1" else 4 / math.pi)
        for r in diurnal:
            z = math.cos(math.radians(52.4675) - declination(r["date"]))
            check(close(number(r["shape_factor"]), 1 - math.tan(z) * beta, 1e-6, 1e-9),
                  f"dwd-berlin: E at noon on {r['date']} is not the fitted beta's")
    sums = rows(folder / "monthly_sums.csv")
    check([r["month"] for r in sums] == [str(m) for m in range(1, 13)],
          "dwd-berlin: monthly_sums.csv months")
    for r in sums:
        month = int(r["month"])
        observed = sum(s for d, (s, c) in days.items()
                       if int(d[5:7]) == month and s is not None and c is not None)
        check(close(number(r["observed"]), observed, 1e-12, 1e-9),
              f"dwd-berlin: observed sum of month {month}")
    check(is_png(folder / "tempelhof_2000.png"), "dwd-berlin: tempelhof_2000.png")


def check_ghcn_knmi(folder):
    tsun, acsh = {}, {}
    with open(DATA / "USW00094728_slice_196412-196701.dly") as f:
        for line in f:
            element, year, month = line[17:21], int(line[11:15]), int(line[15:17])
            for day in range(31):
                value = int(line[21 + 8 * day:26 + 8 * day])
                if value != -9999:
                    target = tsun if element == "TSUN" else acsh if element == "ACSH" else None
                    if target is not None:
                        target[f"{year}-{month:02d}-{day + 1:02d}"] = value
    series = rows(folder / "central_park.csv")
    check(len(series) == len(set(tsun) | set(acsh)), "ghcn-knmi: Central Park's days")
    for r in series:
        d = r["date"]
        check(number(r["sunshine_hours"]) == tsun[d] / 60 if d in tsun
              else r["sunshine_hours"] == "", f"ghcn-knmi: sunshine on {d}")
        check(number(r["cloud_cover"]) == acsh[d] / 100 if d in acsh
              else r["cloud_cover"] == "", f"ghcn-knmi: cover on {d}")
        check(r["cloud_window"] == "daytime", f"ghcn-knmi: window on {d}")
    fits = rows(folder / "central_park_fits.csv")
    check([r["period"] for r in fits] == [p for p in ("DJF", "MAM", "JJA", "SON")
                                          for _ in range(9)],
          "ghcn-knmi: four seasons of three shapes in two models and three baselines")
    check(all("cover_24h" not in r["flags"] for r in fits), "ghcn-knmi: a daytime cover")
    both = sum(1 for d in tsun if d in acsh)
    check(sum(number(r["n"]) for r in fits
              if r["best"] == "yes" and r["model"] == "cloud_shape") == both,
          "ghcn-knmi: the seasons' rows are the days with both values")
    for kind in ("observed", "residuals", "rmse", "beta"):
        check(is_png(folder / "fit" / f"USW00094728_{kind}.png"),
              f"ghcn-knmi: USW00094728_{kind}.png")
    knmi = {}
    for name in ("etmgeg_260_head_20221202-20230202.txt", "etmgeg_260_head_20260624-20260826.txt"):
        lines = (DATA / name).read_bytes().decode().split("\r\n")
        header = next(line for line in lines if line.startswith("# STN"))
        names = [h.strip() for h in header[1:].split(",")]
        for line in lines:
            if line.startswith("  260,"):
                fields = dict(zip(names, (x.strip() for x in line.split(","))))
                d = fields["YYYYMMDD"]
                sq = int(fields["SQ"]) if fields["SQ"] else None
                ng = int(fields["NG"]) if fields["NG"] not in ("", "9") else None
                knmi[f"{d[:4]}-{d[4:6]}-{d[6:]}"] = (
                    None if sq is None else max(sq, 0) / 10, None if ng is None else ng / 8)
    model = rows(folder / "de_bilt_model.csv")
    check([r["date"] for r in model] == sorted(knmi) and len(knmi) == 127,
          "ghcn-knmi: De Bilt's 127 days")
    for r in model:
        sq, cover = knmi[r["date"]]
        check(r["sunshine_hours"] == "" if sq is None else number(r["sunshine_hours"]) == sq,
              f"ghcn-knmi: SQ on {r['date']}")
        if cover is None:
            check(r["cloud_cover"] == "", f"ghcn-knmi: NG missing on {r['date']}")
            continue
        check(number(r["cloud_cover"]) == cover, f"ghcn-knmi: NG on {r['date']}")
        # Beta 0: E = 1 for every shape, so the sunshine is 100 (1 - N) %.
        check(close(number(r["model_sunshine_percent"]), 100 * (1 - cover)),
              f"ghcn-knmi: 100 (1 - N) on {r['date']}")


def check_python_r(folder, dwd_folder):
    command = {r["date"]: number(r["model_sunshine_hours"]) for r in rows(dwd_folder / "model.csv")}
    for name in ("python_model.csv", "r_model.csv"):
        model = rows(folder / name)
        check(len(model) == 366, f"python-r: {name} rows")
        for r in model:
            d = r["date"][:10]
            value = number(r["model_sunshine_hours"])
            check(close(value, command[d], 1e-13) or (math.isnan(value) and math.isnan(command[d])),
                  f"python-r: {name} on {d} is not quorvane-series' value")
    check(is_png(folder / "tempelhof_python.png"), "python-r: tempelhof_python.png")


def check_icon_map(folder):
    with xr.open_dataset(folder / "sunshine_1985-12-31.nc", decode_timedelta=False) as data:
        hours = data["sunshine_hours"].load()
    latitude = hours["clat"].values
    if np.nanmax(np.abs(latitude)) <= math.pi / 2 + 1e-9:  # radians, as the grid gives them
        latitude = np.degrees(latitude)
    values = hours.values
    check(values.shape == (20480,), "icon-map: 20 480 cells")
    check(np.all((values >= 0) & (values <= 24)), "icon-map: hours within 0-24")
    # On 31 December the sun does not rise north of about 66.9 N.
    check(np.all(values[latitude > 67.5] == 0), "icon-map: no sunshine in the polar night")
    day = np.array([geometric_day_length("1985-12-31", lat) for lat in latitude])
    check(np.all(values <= day + 0.01), "icon-map: no more sunshine than the day length")
    check(is_png(folder / "icon_sunshine.png"), "icon-map: icon_sunshine.png")


def check_hourly(folder):
    with xr.open_dataset(folder / "daily_2021.nc", decode_timedelta=False) as data:
        cover = data["daytime_cover"].load()
    check(cover.sizes["time"] == 365, "hourly: 365 local days")
    values = cover.values[~np.isnan(cover.values)]
    check(np.all((values >= 0.15 - 1e-12) & (values <= 0.85 + 1e-12)),
          "hourly: daytime covers within the field's 0.15 to 0.85")
    # At the equator the model's day is 6 to 18 h: 8 h of 0.7, 4 h of 0.3.
    equator = cover.sel(latitude=0).values
    known = equator[~np.isnan(equator)]
    check(known.size >= 4 * 365 - 4 and np.allclose(known, 6.8 / 12, rtol=0, atol=1e-9),
          "hourly: the equator's daytime cover is 6.8 / 12")
    with xr.open_dataset(folder / "monthly_2021.nc", decode_timedelta=False) as data:
        day, mean24 = data["from_daytime_cover"].load(), data["from_24h_mean"].load()
    check(day.sizes["time"] == 12, "hourly: twelve months")
    # The afternoon's clouds are a larger share of the daylight than of the
    # 24 hours, so the daytime cover gives no more sunshine.
    check(bool((day <= mean24 + 1e-9).all()), "hourly: daytime cover gives more sunshine")
    north = day.sel(latitude=60, longitude=0).values
    check(north[5] > north[11] > 0, "hourly: June's sunshine at 60 N above December's")
    check(is_png(folder / "monthly_sunshine.png"), "hourly: monthly_sunshine.png")


CHECKS = {"dwd-berlin": check_dwd_berlin, "ghcn-knmi": check_ghcn_knmi,
          "icon-map": check_icon_map, "hourly": check_hourly}


def main():
    expected = {"dwd-berlin", "ghcn-knmi", "python-r", "icon-map", "hourly"}
    check({p.stem for p in PAGES} == expected, f"gallery pages: {[p.stem for p in PAGES]}")
    # The blocks the pages show are the blocks run: every page has some, in
    # each language it names.
    for page in PAGES:
        languages = {language for language, _ in blocks.page_blocks(page.read_text())}
        check(languages, f"{page.name}: no runnable block")
    with tempfile.TemporaryDirectory(prefix="gallery-") as work:
        folders = {}
        for page in PAGES:
            try:
                folders[page.stem] = blocks.run_page(page, DATA, work)
            except RuntimeError as error:
                failures.append(str(error))
        for name, checker in CHECKS.items():
            if name in folders:
                checker(folders[name])
        if "python-r" in folders and "dwd-berlin" in folders:
            check_python_r(folders["python-r"], folders["dwd-berlin"])
    for failure in failures[:40]:
        print(f"gallery: {failure}", file=sys.stderr)
    if failures:
        print(f"gallery: {len(failures)} failed checks", file=sys.stderr)
        sys.exit(1)
    print(f"gallery: {len(PAGES)} pages run and checked")


if __name__ == "__main__":
    main()
