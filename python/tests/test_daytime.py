"""daytime_cover against a computation from first principles: each value's
interval in hours of local solar time, its overlap with the model's
sunrise to sunset, the covered daylight found by joining the intervals;
on random fields over both hemispheres, polar days and nights, the date
line, the record's edges and gaps."""

import dask
import numpy as np
import pandas as pd
import pytest
import xarray as xr

import quorvane
from conftest import assert_same_doubles

LEADS = {"centre": 0.5, "start": 0.0, "end": 1.0}  # of a step, from interval start to stamp


def reference(cover, stamps, latitude, longitude, step_hours, stamp, dates):
    """The daytime cover of each date at one site, from first principles."""
    offset = ((longitude + 180.0) % 360.0 - 180.0) / 15.0
    valid = (cover >= 0) & (cover <= 1)
    result = []
    for date in dates:
        rise = quorvane.sunrise(date, latitude, longitude)
        sunset = quorvane.sunset(date, latitude, longitude)
        since_midnight = (stamps - date).astype("timedelta64[s]").astype(np.float64) / 3600
        starts = since_midnight + offset - LEADS[stamp] * step_hours
        ends = starts + step_hours
        meet = valid & (starts < sunset) & (ends > rise)
        covered = rise
        for start, end in sorted(zip(starts[meet], ends[meet])):
            if start > covered + 1e-9:
                break
            covered = max(covered, end)
        if not sunset > rise or covered < sunset - 1e-9:
            result.append(np.nan)
            continue
        weights = np.minimum(ends[meet], sunset) - np.maximum(starts[meet], rise)
        result.append(np.sum(weights * cover[meet]) / np.sum(weights))
    return np.array(result)


LATITUDES = np.concatenate([[89.5, 75.0, 66.0, 0.0, -45.0, -70.0, -89.5],
                            np.random.default_rng(5).uniform(-90, 90, 9)])
# The date line from both sides, and 0 to 360 as ERA5 gives it.
LONGITUDES = np.array([-180.0, -179.9, -97.3, 0.1, 45.0, 179.9, 180.0, 190.5, 270.0, 359.9])


def random_field(freq, seed=9):
    """Covers around the June solstice (polar day in the north, night in the
    south), from 07:00 to 16:00 UTC (the record's edges within days), with
    a gap of 3 hours, a missing stamp, NaN and values outside 0 to 1."""
    times = pd.date_range("2021-06-19T07:00", "2021-06-25T16:00", freq=freq)
    times = times.delete([40, 41, 42, 90] if freq == "1h" else [13, 30])
    rng = np.random.default_rng(seed)
    values = rng.uniform(0, 1, (times.size, LATITUDES.size, LONGITUDES.size))
    values[rng.uniform(size=values.shape) < 0.01] = np.nan
    values[rng.uniform(size=values.shape) < 0.003] = 1.25
    values[:, 3, :] = np.linspace(0, 1, times.size)[:, np.newaxis]
    return xr.DataArray(values, dims=("valid_time", "latitude", "longitude"),
                        coords={"valid_time": times.values, "latitude": LATITUDES,
                                "longitude": LONGITUDES},
                        attrs={"units": "(0 - 1)"}, name="tcc")


def expected_dates(stamps, stamp, step_hours):
    """The UTC dates of the intervals' middles, first to last."""
    to_middle = np.timedelta64(int(round((0.5 - LEADS[stamp]) * step_hours * 3600)), "s")
    days = (stamps + to_middle).astype("datetime64[D]")
    return np.arange(days[0], days[-1] + 1).astype("datetime64[ns]")


CASES = [("centre", "1h", None), ("start", "1h", None), ("end", "1h", None),
         ("centre", "3h", "3h"), ("center", "1h", "1h")]


@pytest.mark.parametrize("stamp, freq, step", CASES)
def test_it_agrees_with_first_principles(stamp, freq, step):
    cover = random_field(freq)
    with pytest.warns(quorvane.QuorvaneWarning, match="values lie outside 0 to 1"):
        result = quorvane.daytime_cover(cover, stamp=stamp, step=step)
    stamp = "centre" if stamp == "center" else stamp
    step_hours = float(freq[0])
    stamps = cover["valid_time"].values
    dates = expected_dates(stamps, stamp, step_hours)
    np.testing.assert_array_equal(result["valid_time"].values, dates)
    assert result.dims == cover.dims and result.name == "daytime_cover"
    values = cover.values
    tally = {"polar night": 0, "polar day": 0, "not covered": 0, "covers": 0}
    for i, lat in enumerate(LATITUDES):
        for j, lon in enumerate(LONGITUDES):
            expected = reference(values[:, i, j], stamps, lat, lon, step_hours, stamp, dates)
            actual = result.values[:, i, j]
            assert np.array_equal(np.isnan(actual), np.isnan(expected)), (lat, lon)
            np.testing.assert_allclose(actual, expected, rtol=0, atol=1e-12, equal_nan=True)
            length = quorvane.day_length(dates, lat, lon)
            tally["polar night"] += np.sum(length == 0)
            tally["polar day"] += np.sum((length == 24) & ~np.isnan(actual))
            tally["not covered"] += np.sum((length > 0) & np.isnan(actual))
            tally["covers"] += np.sum(~np.isnan(actual))
    assert all(count > 10 for count in tally.values()), tally


def test_longitudes_0_to_360_and_minus_180_to_180_give_the_same_days():
    cover = random_field("1h")
    east = cover.isel(longitude=[6, 7, 8, 9])  # 180, 190.5, 270, 359.9
    west = east.assign_coords(longitude=east["longitude"].values - 360)
    with pytest.warns(quorvane.QuorvaneWarning):
        a, b = quorvane.daytime_cover(east), quorvane.daytime_cover(west)
    assert_same_doubles(a.values, b.values, "0 to 360 (180 as -180)")


def test_a_series_of_one_site_is_the_cell_of_the_field():
    cover = random_field("1h").clip(0, 1)
    field = quorvane.daytime_cover(cover)
    cell = cover.isel(latitude=5, longitude=2)
    series = cell.to_series()
    result = quorvane.daytime_cover(series, float(cell["latitude"]), float(cell["longitude"]))
    assert isinstance(result, pd.Series) and result.name == "daytime_cover"
    assert_same_doubles(result.to_numpy(), field.isel(latitude=5, longitude=2).values, "series")
    np.testing.assert_array_equal(result.index.values, field["valid_time"].values)
    # A time zone's stamps are the same instants in UTC.
    zoned = series.tz_localize("UTC").tz_convert("Asia/Kolkata")
    assert_same_doubles(quorvane.daytime_cover(zoned, float(cell["latitude"]),
                                               float(cell["longitude"])).to_numpy(),
                        result.to_numpy(), "time zone")


class NoComputeScheduler:
    def __call__(self, dsk, keys, **kwargs):
        raise AssertionError("a dask graph was computed before .compute()")


@pytest.mark.parametrize("chunks", [{"valid_time": 17, "latitude": 5, "longitude": 4},
                                    {"valid_time": 24, "latitude": 8},
                                    {"latitude": 3}])
def test_lazy_on_dask_with_the_chunks_of_space_kept(chunks):
    cover = random_field("1h").clip(0, 1)
    eager = quorvane.daytime_cover(cover)
    lazy_cover = cover.chunk(chunks)
    with dask.config.set(scheduler=NoComputeScheduler()):
        lazy = quorvane.daytime_cover(lazy_cover)
    assert lazy.chunks[1:] == lazy_cover.chunks[1:]
    assert sum(lazy.chunks[0]) == eager.sizes["valid_time"]
    with dask.config.set(scheduler="threads", num_workers=4):
        computed = lazy.compute()
    xr.testing.assert_identical(computed, eager)
    assert_same_doubles(computed.values, eager.values, str(chunks))


def test_coordinates_of_any_name_and_the_cf_attributes():
    cover = random_field("1h").clip(0, 1)
    expected = quorvane.daytime_cover(cover)
    renamed = cover.rename(valid_time="t", latitude="lat", longitude="lon").transpose(
        "lat", "t", "lon")
    result = quorvane.daytime_cover(renamed)
    assert result.dims == ("lat", "t", "lon")
    assert_same_doubles(result.transpose("t", "lat", "lon").values, expected.values, "renamed")
    # A second dimension of times (the forecast's reference time) is named.
    two = renamed.expand_dims(reference=[np.datetime64("2021-06-18", "ns")])
    with pytest.raises(ValueError, match="all hold times: name the one"):
        quorvane.daytime_cover(two)
    assert_same_doubles(quorvane.daytime_cover(two, time="t").isel(reference=0)
                        .transpose("t", "lat", "lon").values, expected.values, "time=")
    # Coordinates found by standard_name, and the site given as DataArrays.
    cells = cover.stack(cell=("latitude", "longitude")).reset_index("cell")
    cells = cells.rename(latitude="clat", longitude="clon")
    cells["clat"].attrs["standard_name"] = "latitude"
    cells["clon"].attrs["standard_name"] = "longitude"
    for result in (quorvane.daytime_cover(cells),
                   quorvane.daytime_cover(cells, cells["clat"], cells["clon"])):
        assert_same_doubles(result.values, expected.stack(cell=("latitude", "longitude"))
                            .values, "cells")
    assert expected.attrs == {
        "units": "1", "standard_name": "cloud_area_fraction",
        "long_name": "cloud cover of the daylight hours of the local solar day",
        "cell_methods": "valid_time: mean (interval: 1 hour comment: daylight hours of the "
                        "local solar day, values weighted by their overlap with sunrise to "
                        "sunset)"}
    assert expected["valid_time"].attrs["long_name"] == "local solar date"
    assert expected["latitude"].equals(cover["latitude"])


def test_bad_input_is_refused():
    cover = random_field("1h").clip(0, 1).isel(valid_time=slice(0, 30))
    series = cover.isel(latitude=0, longitude=0).to_series()
    cases = [
        (ValueError, "none of its dimensions", dict(cover=cover.drop_vars("valid_time"))),
        (ValueError, "no datetime64 coordinate", dict(cover=cover, time="latitude")),
        (ValueError, "do not increase strictly", dict(cover=cover.isel(valid_time=[0, 2, 1]))),
        (ValueError, "do not increase strictly", dict(cover=cover.isel(valid_time=[0, 1, 1]))),
        (ValueError, "intervals would overlap", dict(cover=cover, step="2h")),
        (ValueError, "no duration", dict(cover=cover, step=3600)),
        (ValueError, "no positive whole number of seconds", dict(cover=cover, step="0.5s")),
        (ValueError, "one time stamp has no spacing", dict(cover=cover.isel(valid_time=[0]))),
        (ValueError, "stamp: 'middle'", dict(cover=cover, stamp="middle")),
        (ValueError, "latitude: cover has no coordinate",
         dict(cover=cover.rename(latitude="y"))),
        (ValueError, "latitude: 91.0 is no latitude",
         dict(cover=cover.assign_coords(latitude=cover["latitude"] * 0 + 91))),
        (ValueError, "longitude: varies along 'valid_time'",
         dict(cover=cover, longitude=cover["valid_time"].dt.hour * 1.0)),
        (ValueError, "a Series of one site takes its latitude as a number",
         dict(cover=series, longitude=0.0)),
        (TypeError, "a ndarray has no times", dict(cover=cover.values)),
        (TypeError, "a Series on a RangeIndex", dict(cover=series.reset_index(drop=True),
                                                      latitude=0.0, longitude=0.0)),
    ]
    for error, match, args in cases:
        with pytest.raises(error, match=match):
            quorvane.daytime_cover(**args)
