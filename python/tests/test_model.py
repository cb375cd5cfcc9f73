"""The model's functions against quorvane-series, row by row, and the
identities and edge cases of the model."""

import numpy as np
import pandas as pd
import pytest

import quorvane
from conftest import assert_same_doubles, csv_columns, number

# quorvane-series' output column of each function, and its input column.
SERIES_COLUMNS = [
    ("day_of_year", "day_of_year", None),
    ("sunrise", "sunrise_hours", None),
    ("sunset", "sunset_hours", None),
    ("day_length", "day_length_hours", None),
    ("shape_factor", "shape_factor", None),
    ("sunshine_percent", "model_sunshine_percent", "cloud_cover"),
    ("sunshine_hours", "model_sunshine_hours", "cloud_cover"),
    ("cloud_cover", "model_cloud_cover", "sunshine_percent"),
    ("cloud_cover_continuous", "model_cloud_cover_continuous", "sunshine_percent"),
]


def random_rows(count, seed):
    """Rows over the whole range: both hemispheres, polar days and nights,
    29 February, betas -2 to 10, the three shapes, covers 0 and 1 and
    outside, sunshine above the day length and negative."""
    rng = np.random.default_rng(seed)
    latitude = rng.uniform(-90, 90, count)
    latitude[::7] = rng.uniform(66, 90, latitude[::7].size) * rng.choice([-1, 1],
                                                                         latitude[::7].size)
    latitude[:6] = [90, -90, 0, 89.99, -66.5, 66.5]
    longitude = rng.uniform(-360, 360, count)
    days = rng.integers(np.datetime64("1900-01-01").astype(int),
                        np.datetime64("2100-12-31").astype(int), count)
    date = days.astype("datetime64[D]")
    date[6:12] = np.array(["2000-02-29", "2000-03-01", "2024-02-29", "2023-12-31",
                           "2024-01-01", "1904-02-29"], dtype="datetime64[D]")
    beta = np.array([round(b, int(d)) for b, d in zip(rng.uniform(-2, 10, count),
                                                      rng.integers(0, 17, count))])
    beta[::11] = 0
    shape = rng.integers(1, 4, count).astype(float)
    cover = rng.uniform(0, 1, count)
    cover[::13], cover[1::13], cover[2::29] = 0, 1, -0.25
    cover[3::31] = 1.125
    sunshine = rng.uniform(0, 105, count)
    sunshine[::17] = 0
    sunshine[1::37] = -3.5
    return pd.DataFrame({"date": date, "latitude": latitude, "longitude": longitude,
                         "beta": beta, "shape": shape, "cloud_cover": cover,
                         "sunshine_percent": sunshine})


def series_csv(rows):
    lines = ["date,latitude,longitude,beta,shape,cloud_cover,sunshine_percent"]
    for r in rows.itertuples(index=False):
        lines.append(f"{np.datetime_as_string(np.datetime64(r.date, 'D'))},{r.latitude!r},"
                     f"{r.longitude!r},{r.beta!r},{int(r.shape)},{r.cloud_cover!r},"
                     f"{r.sunshine_percent!r}")
    return "\n".join(lines) + "\n"


@pytest.fixture(scope="module")
def compared(run, tmp_path_factory):
    rows = random_rows(6000, seed=24)
    path = tmp_path_factory.mktemp("series") / "rows.csv"
    path.write_text(series_csv(rows))
    columns = csv_columns(run("quorvane-series", str(path)))
    return rows, columns


# The rows' covers outside 0 to 1 are counted in a warning (test_units.py).
@pytest.mark.filterwarnings("ignore:cover. .* outside 0 to 1:quorvane.QuorvaneWarning")
@pytest.mark.parametrize("function, column, given", SERIES_COLUMNS)
def test_every_value_is_the_double_quorvane_series_writes(compared, function, column, given):
    rows, columns = compared
    expected = [number(text) for text in columns[column]]
    site = (rows["latitude"].to_numpy(), rows["longitude"].to_numpy())
    dates = rows["date"].to_numpy()
    args = {"day_of_year": (dates,),
            "sunrise": (dates, *site), "sunset": (dates, *site), "day_length": (dates, *site),
            "shape_factor": (dates, *site, rows["beta"].to_numpy(), rows["shape"].to_numpy())}
    if function not in args:
        args[function] = (rows[given].to_numpy(), dates, *site, rows["beta"].to_numpy(),
                          rows["shape"].to_numpy())
    assert_same_doubles(getattr(quorvane, function)(*args[function]), expected, function)
    # The same rows with the dates as the texts of the file.
    texts = np.array([np.datetime_as_string(d, "D") for d in dates])
    again = getattr(quorvane, function)(*((texts if a is dates else a) for a in args[function]))
    assert_same_doubles(again, expected, function + " (dates as texts)")


@pytest.fixture(scope="module")
def compared_diurnal(run, tmp_path_factory):
    rows = random_rows(3000, seed=31)
    path = tmp_path_factory.mktemp("series") / "rows.csv"
    path.write_text(series_csv(rows))
    columns = csv_columns(run("quorvane-series", "--diurnal", str(path)))
    return rows, columns


@pytest.mark.filterwarnings("ignore:cover. .* outside 0 to 1:quorvane.QuorvaneWarning")
@pytest.mark.parametrize("function, column, given",
                         [c for c in SERIES_COLUMNS if c[0] not in
                          ("day_of_year", "sunrise", "sunset", "day_length")])
def test_through_the_day_every_value_is_the_double_of_series_diurnal(compared_diurnal, function,
                                                                    column, given):
    """``diurnal=True`` gives the doubles of ``quorvane-series --diurnal``,
    rows refused through the day (E below 0 at some hour) NaN on both."""
    rows, columns = compared_diurnal
    expected = [number(text) for text in columns[column]]
    args = [rows["date"].to_numpy(), rows["latitude"].to_numpy(), rows["longitude"].to_numpy(),
            rows["beta"].to_numpy(), rows["shape"].to_numpy()]
    if given is not None:
        args.insert(0, rows[given].to_numpy())
    assert_same_doubles(getattr(quorvane, function)(*args, diurnal=True), expected, function)


def test_through_the_day_the_rows_reach_every_case(compared_diurnal):
    """The rows hold refusals through the day, and no value given exceeds
    100 percent or is infinite."""
    _, columns = compared_diurnal
    notes = " ".join(columns["note"])
    for note in ("shape factor below 0 during the day", "polar night",
                 "sunshine above the day length"):
        assert note in notes
    percent = np.array([number(t) for t in columns["model_sunshine_percent"]])
    assert np.nanmax(percent) <= 100 and not np.isinf(percent).any()
    given = np.isfinite(percent).sum()
    assert 0.3 * percent.size < given < percent.size


def test_the_rows_reach_every_case(compared):
    """The random rows hold what the comparison is meant to cover."""
    _, columns = compared
    notes = " ".join(columns["note"])
    for note in ("polar night", "cover outside 0 to 1", "negative sunshine",
                 "sunshine above the day length"):
        assert note in notes
    assert "24" in columns["day_length_hours"]  # polar days


def test_beta_zero_gives_the_clear_fraction(site, dates):
    cover = np.linspace(0, 1, 11)[:, None]
    for shape in (1, 2):  # E = 1 at beta 0
        percent = quorvane.sunshine_percent(cover, dates.to_numpy(), site["latitude"],
                                            site["longitude"], 0.0, shape)
        np.testing.assert_allclose(percent, np.broadcast_to(100 * (1 - cover), percent.shape),
                                   rtol=0, atol=1e-10)


@pytest.mark.parametrize("shape", [1, 2, 3])
@pytest.mark.parametrize("beta", [-2.0, 0.5, 3.0, 10.0])
def test_the_continuous_cover_inverts_the_forward_cell(site, dates, shape, beta):
    cover = np.linspace(0, 0.99, 12)[:, None]
    args = (dates.to_numpy(), site["latitude"], site["longitude"], beta, shape)
    percent = quorvane.sunshine_percent(cover, *args)
    back = quorvane.cloud_cover_continuous(percent, *args)
    factor = np.broadcast_to(quorvane.shape_factor(*args), back.shape)
    assert np.isnan(back[factor == 0]).all()  # no continuous cover for E = 0
    # Where E is near 0, every cover leaves nearly 100 % and the percentage
    # hardly tells the cover; where the percentage is tiny, 100 - (DAY - X)
    # 100 / DAY has cancelled its digits: up to Simpson's rounding elsewhere.
    well = (np.abs(factor) > 0.2) & (percent > 1e-3)
    assert well.any()
    np.testing.assert_allclose(back[well], np.broadcast_to(cover, back.shape)[well], atol=1e-9)


def test_the_nearest_cover_finds_the_fine_tables_covers(site, dates):
    """sd2cover's covers are 0.00 to 0.99: the percentage of such a cover
    (as its table writes it, one decimal) gives that cover back, where no
    other cover of the table has the same text."""
    cover = np.round(np.arange(100) / 100, 2)[:, None]
    args = (dates.to_numpy()[[1, 2]], site["latitude"], site["longitude"], 0.7, 3)
    text_percent = np.round(quorvane.sunshine_percent(cover, *args), 1)
    found = quorvane.cloud_cover(text_percent, *args)
    unique = np.array([[np.sum(text_percent[:, j] == text_percent[i, j]) == 1
                        for j in range(2)] for i in range(100)])
    assert unique.sum() > 150
    np.testing.assert_array_equal(found[unique], np.broadcast_to(cover, found.shape)[unique])


def test_polar_night_and_polar_day():
    night = ("2014-12-21", 80.0, 10.0)
    day = ("2014-06-21", 80.0, 10.0)
    assert quorvane.day_length(*night) == 0 and quorvane.sunset(*night) == 0
    assert np.isnan(quorvane.sunshine_percent(0.5, *night, 1.0, 1))
    assert quorvane.sunshine_hours(0.5, *night, 1.0, 1) == 0
    assert np.isnan(quorvane.cloud_cover(50.0, *night, 1.0, 1))
    assert np.isnan(quorvane.cloud_cover_continuous(50.0, *night, 1.0, 1))
    assert (quorvane.sunrise(*day), quorvane.sunset(*day), quorvane.day_length(*day)) == \
        (0.0, 24.0, 24.0)
    # The south has its polar night in June.
    assert quorvane.day_length("2014-06-21", -80.0, 10.0) == 0


def test_29_february_is_1_march():
    for function in (quorvane.sunrise, quorvane.day_length):
        assert function("2024-02-29", 46.05, 14.5) == function("2023-03-01", 46.05, 14.5)
    assert quorvane.sunshine_percent(0.4, "2024-02-29", -33.9, 18.4, 2.0, 3) == \
        quorvane.sunshine_percent(0.4, "2024-03-01", -33.9, 18.4, 2.0, 3)
    assert quorvane.day_of_year(np.array(["2024-02-28", "2024-02-29", "2024-03-01",
                                          "2024-12-31"], dtype="datetime64[D]")).tolist() == \
        [59.0, 60.0, 60.0, 365.0]


def test_the_date_forms_agree():
    import datetime

    forms = ["2014-06-21", "20140621", " 2014-06-21 ", np.datetime64("2014-06-21T18:30"),
             datetime.date(2014, 6, 21), datetime.datetime(2014, 6, 21, 23, 59),
             pd.Timestamp("2014-06-21 23:00", tz="Europe/Ljubljana")]
    values = {quorvane.sunrise(form, 46.05, 14.5) for form in forms}
    assert len(values) == 1
    # A time-zone aware Series keeps its own calendar day.
    local = pd.Series(pd.to_datetime(["2014-06-21 23:30"]).tz_localize("Asia/Tokyo"))
    assert quorvane.day_of_year(local).tolist() == [172.0]
