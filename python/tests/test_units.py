"""Units read from the arguments: a cover in percent is divided by 100, a
fraction taken as it is, values above 1 under unknown units refused;
covers outside 0 to 1 counted in one warning; a latitude and longitude in
radians turned into degrees."""

import warnings

import numpy as np
import pandas as pd
import pytest
import xarray as xr

import quorvane
from conftest import assert_same_doubles

DATE = np.datetime64("2014-06-21")
TIMES = pd.date_range("2014-06-20", periods=72, freq="h")
FRACTION = np.random.default_rng(4).uniform(0, 1, (TIMES.size, 3))
# The cover in percent, as a satellite product or CMIP's clt gives it.
PERCENT = FRACTION * 100


def hourly(values, units):
    attrs = {} if units is None else {"units": units}
    return xr.DataArray(values, dims=("time", "cell"),
                        coords={"time": TIMES.values, "latitude": ("cell", [-40.0, 10.0, 60.0]),
                                "longitude": ("cell", [170.0, -3.0, 25.0])}, attrs=attrs)


def model_functions():
    """Each function taking a cover, as a call on a DataArray of it."""
    def forward(name):
        return lambda c: getattr(quorvane, name)(c, c["time"], c["latitude"], c["longitude"],
                                                 0.5, "cuboidal")
    return {"sunshine_percent": forward("sunshine_percent"),
            "sunshine_hours": forward("sunshine_hours"),
            "daytime_cover": quorvane.daytime_cover}


@pytest.mark.parametrize("function", list(model_functions()))
def test_a_cover_is_read_by_its_units(function):
    call = model_functions()[function]
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        expected = call(hourly(FRACTION, None))
        for units in ("%", "percent", " Percent "):
            assert_same_doubles(call(hourly(PERCENT, units)).values,
                                call(hourly(PERCENT / 100, None)).values, units)
        for units in ("1", "(0 - 1)", "0-1", "fraction", "m2 m-2"):
            assert_same_doubles(call(hourly(FRACTION, units)).values, expected.values, units)
        # Unknown units whose values stay within 0 to 1: a fraction.
        assert_same_doubles(call(hourly(FRACTION, "cloud")).values, expected.values, "unknown")
    # Percent under units of a fraction: NaN, and the warning says why.
    with pytest.warns(quorvane.QuorvaneWarning, match="a field in percent needs / 100"):
        assert np.isnan(call(hourly(PERCENT.clip(1.5, None), "1")).values).all()
    for units in ("okta", "W m-2"):
        with pytest.raises(ValueError, match="likely a field in percent"):
            call(hourly(PERCENT, units))
        # Lazily: refused when computed.
        lazy = call(hourly(PERCENT, units).chunk({"cell": 1}))
        with pytest.raises(ValueError, match="likely a field in percent"):
            lazy.compute()


def test_covers_outside_0_to_1_give_nan_and_one_warning_with_the_count():
    cover = np.array([0.5, 1.5, np.nan, -0.25, 75.0, 1.0, 0.0])
    cases = {"ndarray": cover, "Series": pd.Series(cover), "DataArray": xr.DataArray(cover)}
    for kind, value in cases.items():
        with pytest.warns(quorvane.QuorvaneWarning) as record:
            result = quorvane.sunshine_hours(value, "2014-06-21", 46.05, 14.5, 0.5, 1)
        assert len(record) == 1, kind
        assert str(record[0].message) == (
            "cover: 3 of 7 values lie outside 0 to 1 and give NaN: covers are fractions from "
            "0 to 1; a field in percent needs / 100"), kind
        assert record[0].filename == __file__, kind  # the caller's line
        assert np.array_equal(np.isnan(np.asarray(result)), np.isnan(cover) | (cover < 0)
                              | (cover > 1)), kind
    with pytest.warns(quorvane.QuorvaneWarning, match="1 of 1 values"):
        assert np.isnan(quorvane.sunshine_percent(45.0, "2014-06-21", 46.05, 14.5, 0.5, 1))
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        quorvane.sunshine_hours(np.array([0.0, 1.0, np.nan]), "2014-06-21", 46.05, 14.5, 0.5, 1)


def test_a_site_in_radians_is_turned_into_degrees():
    latitude = np.array([-1.2, 0.1, 0.8, 1.5])
    longitude = np.array([-3.0, 0.5, 2.0, 6.1])

    def site(values, units, name):
        return xr.DataArray(values, dims="cell", attrs={"units": units, "standard_name": name})

    radians = (site(latitude, "radian", "latitude"), site(longitude, "radians", "longitude"))
    degrees = (site(np.degrees(latitude), "degrees_north", "latitude"),
               site(np.degrees(longitude), "degrees_east", "longitude"))
    for name in ("sunrise", "day_length"):
        call = getattr(quorvane, name)
        assert_same_doubles(call(DATE, *radians).values, call(DATE, *degrees).values, name)
    cover = xr.DataArray(FRACTION[:, [0, 1, 2, 0]], dims=("time", "cell"),
                         coords={"time": TIMES.values})
    hours = quorvane.sunshine_hours(cover, cover["time"], *radians, 0.5, 1)
    assert_same_doubles(hours.values,
                        quorvane.sunshine_hours(cover, cover["time"], *degrees, 0.5, 1).values,
                        "sunshine_hours")
    # ICON's clat and clon: coordinates in radians, found by standard_name.
    icon = cover.assign_coords(clat=radians[0], clon=radians[1])
    assert_same_doubles(quorvane.daytime_cover(icon).values,
                        quorvane.daytime_cover(cover, *degrees).values, "daytime_cover")
