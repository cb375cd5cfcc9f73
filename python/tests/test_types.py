"""The type of a result follows the arguments; bad input is refused with
the argument's name and value; NaN in gives NaN out."""

import datetime
import inspect
import math
import warnings
from fractions import Fraction

import dask
import dask.array as da
import numpy as np
import pandas as pd
import pytest
import xarray as xr

import quorvane
from conftest import NoComputeScheduler, assert_same_doubles

DATES = np.array(["2014-01-15", "2014-03-21", "2014-06-21", "2014-09-23", "2014-12-21"],
                 dtype="datetime64[ns]")
QUANTITY = {"sunshine_percent": np.array([0.0, 0.25, 0.5, 0.75, 1.0]),
            "sunshine_hours": np.array([0.0, 0.25, 0.5, 0.75, 1.0]),
            "cloud_cover": np.array([0.0, 20.0, 45.5, 80.0, 100.0]),
            "cloud_cover_continuous": np.array([0.0, 20.0, 45.5, 80.0, 100.0])}
SITE_ARGS = {"day_of_year": 0, "sunrise": 2, "sunset": 2, "day_length": 2, "shape_factor": 4}
FUNCTIONS = list(SITE_ARGS) + list(QUANTITY)


def arguments(function, wrap):
    """The function's arguments: its quantity and dates wrapped by `wrap`,
    the site, beta and shape as scalars."""
    rest = (46.05, 14.5, 0.5, "cylindrical")
    if function in QUANTITY:
        return (wrap(QUANTITY[function]), wrap(DATES)) + rest
    return (wrap(DATES),) + rest[:SITE_ARGS[function]]


INDEX = pd.Index(list("abcde"), name="station")
MASK = np.array([False, True, False, False, True])
WRAPS = {
    "ndarray": lambda a: a,
    "Series": lambda a: pd.Series(a, index=INDEX),
    # a one-column DataFrame is its column
    "DataFrame": lambda a: pd.DataFrame({"values": a}, index=INDEX),
    "DataArray": lambda a: xr.DataArray(a, dims="time", coords={"time": DATES}),
    "dask": lambda a: xr.DataArray(a, dims="time", coords={"time": DATES}).chunk({"time": 2}),
    "dask array": lambda a: da.from_array(a, chunks=2),
    "masked": lambda a: np.ma.MaskedArray(
        # numbers under the mask that would be refused, were they read
        np.where(MASK, 1e20, a) if a.dtype.kind == "f" else a, mask=MASK),
}


@pytest.mark.parametrize("kind", list(WRAPS))
@pytest.mark.parametrize("function", FUNCTIONS)
def test_the_result_follows_the_arguments(function, kind):
    call = getattr(quorvane, function)
    plain = call(*arguments(function, WRAPS["ndarray"]))
    assert type(plain) is np.ndarray and plain.dtype == np.float64 and plain.shape == (5,)
    with dask.config.set(scheduler=NoComputeScheduler()):
        result = call(*arguments(function, WRAPS[kind]))
    if kind == "ndarray":
        return
    if kind in ("Series", "DataFrame"):
        pd.testing.assert_series_equal(result, pd.Series(plain, index=INDEX, name=function))
        return
    if kind == "dask array":
        assert type(result) is da.Array and result.chunks == ((2, 2, 1),)
        assert_same_doubles(result.compute(), plain, function)
        return
    if kind == "masked":
        assert type(result) is np.ma.MaskedArray
        assert result.mask.tolist() == MASK.tolist()
        assert_same_doubles(result.data, np.where(MASK, np.nan, plain), function)
        return
    assert isinstance(result, xr.DataArray)
    assert (result.chunks is not None) == (kind == "dask")
    assert result.attrs["units"] and result.attrs["long_name"]
    expected = xr.DataArray(plain, dims="time", coords={"time": DATES}, name=function,
                            attrs=result.attrs)
    xr.testing.assert_identical(result.compute(), expected)


DIURNAL = ["shape_factor"] + list(QUANTITY)


@pytest.mark.parametrize("kind", list(WRAPS))
@pytest.mark.parametrize("function", DIURNAL)
def test_diurnal_results_follow_the_arguments_too(function, kind):
    """``diurnal=True`` on every kind of argument gives the numpy array's
    values through the day, which are not the daily model's; a DataArray
    says so in its attributes."""
    call = getattr(quorvane, function)
    plain = call(*arguments(function, WRAPS["ndarray"]), diurnal=True)
    assert not np.array_equal(plain, call(*arguments(function, WRAPS["ndarray"])),
                              equal_nan=True)
    with dask.config.set(scheduler=NoComputeScheduler()):
        result = call(*arguments(function, WRAPS[kind]), diurnal=np.bool_(True))
    if kind == "masked":
        assert_same_doubles(np.ma.getdata(result), np.where(MASK, np.nan, plain), function)
        return
    if isinstance(result, xr.DataArray):
        assert "through the day" in result.attrs["comment"]
    assert_same_doubles(np.asarray(result), plain, function)


@pytest.mark.parametrize("function", FUNCTIONS)
def test_scalars_give_a_float(function):
    args = [a[2] if isinstance(a, np.ndarray) else a
            for a in arguments(function, WRAPS["ndarray"])]
    result = getattr(quorvane, function)(*args)
    assert type(result) is float
    assert result == getattr(quorvane, function)(*arguments(function, WRAPS["ndarray"]))[2]


def test_the_cf_attributes():
    field = xr.DataArray([0.5], dims="cell")
    hours = quorvane.sunshine_hours(field, "2014-06-21", 46.05, 14.5, 0.5, 1)
    assert hours.name == "sunshine_hours"
    assert hours.attrs == {"units": "hours", "long_name": "sunshine duration in hours",
                           "standard_name": "duration_of_sunshine"}
    cover = quorvane.cloud_cover(field * 100, "2014-06-21", 46.05, 14.5, 0.5, 1)
    assert cover.attrs["units"] == "1" and cover.attrs["standard_name"] == "cloud_area_fraction"
    assert quorvane.sunshine_percent(field, "2014-06-21", 46.05, 14.5, 0.5, 1).attrs["units"] \
        == "percent"


def test_arguments_broadcast_as_numpy_broadcasts():
    latitude = np.array([-60.0, 0.0, 60.0])[:, None, None]
    longitude = np.array([0.0, 90.0])[None, :, None]
    cover = np.linspace(0, 1, 4)
    result = quorvane.sunshine_percent(cover, "2014-06-21", latitude, longitude, 1.0, 3)
    assert result.shape == (3, 2, 4)
    for i, lat in enumerate(latitude.ravel()):
        for k, c in enumerate(cover):
            assert result[i, 1, k] == quorvane.sunshine_percent(c, "2014-06-21", lat, 90.0,
                                                                1.0, 3)
    # DataArrays broadcast by their dims.
    field = quorvane.day_length(xr.DataArray(DATES, dims="time"), xr.DataArray([10.0, 50.0],
                                dims="lat"), 0.0)
    assert field.dims == ("time", "lat") and field.shape == (5, 2)


def test_nan_in_gives_nan_out():
    good = [0.5, "2014-06-21", 46.05, 14.5, 0.5, 1]
    for position in range(6):
        args = list(good)
        args[position] = np.datetime64("NaT") if position == 1 else np.nan
        assert np.isnan(quorvane.sunshine_percent(*args)), position
        assert np.isnan(quorvane.cloud_cover(*args)), position
    dates = pd.Series(pd.to_datetime(["2014-06-21", None]))
    assert np.isnan(quorvane.day_length(dates, 46.05, 14.5)).tolist() == [False, True]
    assert np.isnan(quorvane.sunrise(np.array([None, datetime.date(2014, 6, 21)], dtype=object),
                                     46.05, 14.5)).tolist() == [True, False]


GOOD = dict(cover=0.5, date="2014-06-21", latitude=46.05, longitude=14.5, beta=0.5, shape=2)

# pandas' missing values (of nullable types and in object arrays) in each
# argument: the second of two values missing.
PANDAS_MISSING = [
    ("cover", pd.Series([0.5, None], dtype="Float64")),
    ("cover", pd.array([0.5, None], dtype="Float64")),
    ("cover", np.array([0.5, pd.NA], dtype=object)),
    ("latitude", pd.Series([46.05, None], dtype="Float64")),
    ("longitude", pd.Series([14.5, None], dtype="Float64")),
    ("beta", pd.Series([0.5, None], dtype="Float64")),
    ("shape", pd.Series([2, None], dtype="Int64")),
    ("shape", pd.Series(["cylindrical", None], dtype="string")),
    ("date", pd.Series(["2014-06-21", None], dtype="string")),
    ("date", pd.array(["2014-06-21", None], dtype="string")),
    ("date", pd.Series([pd.Timestamp("2014-06-21"), pd.NA], dtype=object)),
]


@pytest.mark.parametrize("name, value", PANDAS_MISSING,
                         ids=[f"{n}-{getattr(v, 'dtype', '')}-{type(v).__name__}"
                              for n, v in PANDAS_MISSING])
def test_pandas_missing_values_are_nan(name, value):
    result = quorvane.sunshine_percent(**dict(GOOD, **{name: value}))
    assert type(result) is (pd.Series if isinstance(value, pd.Series) else np.ndarray)
    values = np.asarray(result)
    assert values[0] == quorvane.sunshine_percent(**GOOD) and np.isnan(values[1])


# Dates in time zones: their own calendar day, whatever the day in UTC
# (28 February is day 59, 1 March day 60).
NEW_YORK = pd.Timestamp("2014-02-28 23:00", tz="America/New_York")  # 1 March in UTC
TOKYO = pd.Timestamp("2014-03-01 05:00", tz="Asia/Tokyo")  # 28 February in UTC
ZONED = [
    ("Timestamp", NEW_YORK, 59),
    ("Timestamp east", TOKYO, 60),
    ("datetime", datetime.datetime(2014, 2, 28, 23, tzinfo=datetime.timezone(
        datetime.timedelta(hours=-5))), 59),
    ("DatetimeIndex", pd.DatetimeIndex([NEW_YORK, NEW_YORK + pd.Timedelta("2h")]), [59, 60]),
    ("Series", pd.Series([TOKYO, TOKYO - pd.Timedelta("6h")]), [60, 59]),
    ("two zones", np.array([NEW_YORK, TOKYO], dtype=object), [59, 60]),
    ("dask array of two zones", da.from_array(np.array([NEW_YORK, TOKYO], dtype=object),
                                              chunks=1), [59, 60]),
]


@pytest.mark.parametrize("what, date, day", ZONED, ids=[z[0] for z in ZONED])
def test_a_date_in_a_time_zone_is_that_zones_day(what, date, day):
    result = quorvane.day_of_year(date)
    assert np.asarray(getattr(result, "compute", lambda: result)()).tolist() == day
    local = np.where(np.array(day) == 59, "2014-02-28", "2014-03-01")
    if isinstance(date, pd.DatetimeIndex):  # beside a dask array, block by block
        latitude = da.from_array(np.full(local.shape, 46.05), chunks=1)
        assert quorvane.sunrise(date, latitude, 14.5).compute().tolist() == \
            quorvane.sunrise(local, 46.05, 14.5).tolist()


def calendar_date(ticks, unit, count):
    """The date of datetime64 `ticks` of `count` `unit`s (times before
    midnight on their day), by Python's calendar: the Gregorian calendar
    repeats every 400 years, 146 097 days, so the day modulo that cycle
    has the same month and day of the month and lies within Python's years."""
    if unit == "Y":
        return "2001-01-01"
    if unit == "M":
        return f"2001-{(ticks * count) % 12 + 1:02d}-01"
    seconds = {"W": 604800, "D": 86400, "h": 3600, "m": 60, "s": 1}.get(unit) or \
        Fraction(1, 10 ** {"ms": 3, "us": 6, "ns": 9, "ps": 12, "fs": 15, "as": 18}[unit])
    days = math.floor(Fraction(ticks * count) * seconds / 86400)
    return datetime.date.fromordinal(datetime.date(1970, 1, 1).toordinal()
                                     + days % 146097).isoformat()


TICKS = [-2**63 + 1, -10**18 - 7, -86400, -1, 0, 1, 10**15 + 3, 2**62 + 12345, 2**63 - 1]


@pytest.mark.parametrize("count", [1, 3])
@pytest.mark.parametrize("unit", ["Y", "M", "W", "D", "h", "m", "s", "ms", "us", "ns", "ps",
                                  "fs", "as"])
def test_every_datetime64_unit_gives_its_calendar_day(unit, count):
    dates = np.array(TICKS + [np.iinfo(np.int64).min], dtype=np.int64).view(
        f"datetime64[{count}{unit}]")
    expected = quorvane.day_of_year([calendar_date(t, unit, count) for t in TICKS])
    result = quorvane.day_of_year(dates)
    assert_same_doubles(result, np.append(expected, np.nan), f"{count}{unit}")
    # each element alone, as a numpy scalar
    assert quorvane.day_of_year(dates[3]) == expected[3]


def test_masked_elements_are_missing():
    cover = np.ma.MaskedArray([[0.5], [1e20]], mask=[[False], [True]])
    dates = np.ma.MaskedArray(["2014-06-21", "no date"], mask=[False, True])
    shapes = np.ma.MaskedArray([2, 2, 9], mask=[False, False, True])[:, None, None]
    with warnings.catch_warnings():
        warnings.simplefilter("error")  # no warning of a cover outside 0 to 1
        result = quorvane.sunshine_percent(cover, dates, 46.05, 14.5, 0.5, shapes)
    assert type(result) is np.ma.MaskedArray and result.shape == (3, 2, 2)
    expected_mask = np.zeros((3, 2, 2), dtype=bool)
    expected_mask[:, 1, :] = expected_mask[:, :, 1] = expected_mask[2] = True
    assert (result.mask == expected_mask).all()
    assert (result.data[~expected_mask] == quorvane.sunshine_percent(**GOOD)).all()
    assert np.isnan(result.data[expected_mask]).all()
    # numpy's masked constant, as numpy's ufuncs take it
    assert quorvane.day_length(np.ma.masked, 46.05, 14.5) is np.ma.masked
    assert quorvane.sunshine_hours(0.5, "2014-06-21", np.ma.masked, 14.5, 0.5, 1) \
        is np.ma.masked


def test_the_shapes_by_code_name_or_text_of_the_code():
    codes = [quorvane.shape_factor("2014-06-21", 46.05, 14.5, 0.5, s) for s in (1, 2, 3)]
    for shapes in (["cuboidal", "Cylindrical", "semi-ellipsoidal"], ["1", " 2 ", "3"],
                   np.array(["1", "2", "3"]), pd.Series(["1", "2", "3"], dtype="string"),
                   pd.Series([1, 2, 3], dtype="category")):
        assert quorvane.shape_factor("2014-06-21", 46.05, 14.5, 0.5, shapes).tolist() == codes


EMPTY = [  # argument, an empty value, the type of the result
    ("date", [], np.ndarray),
    ("date", np.array([], dtype="datetime64[ns]"), np.ndarray),
    ("date", pd.DatetimeIndex([]), np.ndarray),
    ("date", pd.Series([], dtype=object), pd.Series),
    ("date", pd.Series([], dtype="string"), pd.Series),
    ("cover", pd.Series([], dtype="Float64"), pd.Series),
    ("cover", pd.DataFrame({"cover": []}, dtype=float), pd.Series),
    ("cover", xr.DataArray(np.empty(0), dims="time"), xr.DataArray),
    ("cover", xr.DataArray(np.empty(0), dims="time").chunk(), xr.DataArray),
    ("cover", da.empty(0, chunks=1), da.Array),
    ("latitude", np.empty(0), np.ndarray),
    ("shape", [], np.ndarray),
]


@pytest.mark.parametrize("name, value, kind", EMPTY,
                         ids=[f"{n}-{type(v).__name__}" for n, v, _ in EMPTY])
def test_empty_arguments_give_empty_results(name, value, kind):
    result = quorvane.sunshine_percent(**dict(GOOD, **{name: value}))
    assert type(result) is kind and result.shape == (0,) and result.dtype == np.float64
    assert np.asarray(result).shape == (0,)  # computes a lazy one
    if kind is pd.Series:
        assert result.index.equals(value.index)


REFUSED = [
    ("shape", {"shape": 4}, ValueError, r"shape: 4\.0 is no cloud shape"),
    ("shape name", {"shape": "spherical"}, ValueError, r"shape: 'spherical' is no cloud shape"),
    ("shape fraction", {"shape": [1, 2.5]}, ValueError, r"shape: 2\.5"),
    ("no calendar day", {"date": "2013-02-29"}, ValueError,
     r'date: "2013-02-29" is no day of the calendar'),
    ("no date", {"date": "21.06.2014"}, ValueError, r'date: "21\.06\.2014" is no date'),
    ("date as number", {"date": 20140621}, TypeError, r"date: values of type int64"),
    ("latitude", {"latitude": 91.0}, ValueError, r"latitude: 91\.0 is no latitude"),
    ("latitude in an array", {"latitude": [45.0, -90.5]}, ValueError, r"latitude: -90\.5"),
    ("longitude", {"longitude": -361.0}, ValueError, r"longitude: -361\.0 is no longitude"),
    ("infinite beta", {"beta": np.inf}, ValueError, r"beta: inf is no finite number"),
    ("infinite cover", {"cover": -np.inf}, ValueError, r"cover: -inf is no finite number"),
    ("text cover", {"cover": "half"}, ValueError, r"cover: 'half' is no number"),
    ("boolean shape", {"shape": True}, ValueError, r"shape: True is no cloud shape"),
    ("boolean shapes", {"shape": np.array([False, True])}, ValueError,
     r"shape: False is no cloud shape"),
    ("nullable boolean shapes", {"shape": pd.array([None, True], dtype="boolean")}, ValueError,
     r"shape: True is no cloud shape"),
    ("text of no shape's code", {"shape": "4"}, ValueError, r"shape: '4' is no cloud shape"),
    ("datetime64 without a unit", {"date": np.array([5]).view("datetime64")}, ValueError,
     r"date: a datetime64 of 5 ticks without a unit is no date"),
    ("shapes that do not broadcast", {"cover": np.zeros(3), "latitude": np.zeros(2)},
     ValueError, r"cover of shape \(3,\) and latitude of shape \(2,\) do not broadcast"),
    ("dates that do not broadcast", {"date": ["2014-06-21"] * 2, "beta": np.zeros((3, 4))},
     ValueError, r"date of shape \(2,\) and beta of shape \(3, 4\) do not broadcast"),
    ("DataFrame of two columns", {"cover": pd.DataFrame({"a": [0.5], "b": [0.5]})}, TypeError,
     r"cover: a DataFrame of 2 columns: give one column"),
    ("diurnal of no boolean", {"diurnal": 1}, TypeError, r"diurnal: 1 is no boolean"),
    ("diurnal of an array", {"diurnal": np.array([True])}, TypeError,
     r"diurnal: array\(\[ True\]\) is no boolean"),
]


@pytest.mark.parametrize("what, change, error, message", REFUSED, ids=[r[0] for r in REFUSED])
def test_bad_input_is_refused_by_name_and_value(what, change, error, message):
    args = dict(cover=0.5, date="2014-06-21", latitude=46.05, longitude=14.5, beta=0.5, shape=1)
    args.update(change)
    with pytest.raises(error, match=message):
        quorvane.sunshine_percent(**args)


# What each argument's refusal is called in a Raises paragraph.
RAISES_PHRASE = {"cover": "``cover``", "sunshine_percent": "``sunshine_percent``",
                 "latitude": "latitude beyond", "longitude": "longitude beyond",
                 "beta": "``beta``", "shape": "shape other than",
                 "diurnal": "``diurnal`` other than"}
DEFAULTS = dict(cover=0.5, sunshine_percent=50.0, date="2014-06-21", latitude=46.05,
                longitude=14.5, beta=0.5, shape=1, diurnal=False)


@pytest.mark.parametrize("function", FUNCTIONS)
def test_each_function_raises_what_its_docstring_says(function):
    """Its Raises paragraph names the refusals of its own arguments and no
    others, and each refusal of its arguments is raised."""
    call = getattr(quorvane, function)
    names = list(inspect.signature(call).parameters)
    paragraph = call.__doc__.split("Raises\n    ------")[1].split("\n\n")[0]
    paragraph = " ".join(paragraph.split())
    for name, phrase in RAISES_PHRASE.items():
        assert (phrase in paragraph) == (name in names), (name, paragraph)
    assert ("beside a DataArray" in paragraph) == (len(names) > 1)
    for what, change, error, message in REFUSED:
        if not set(change) <= set(names):
            continue
        args = {n: DEFAULTS[n] for n in names}
        args.update(change)
        with pytest.raises(error, match=message):
            call(**args)


def test_lazy_input_is_refused_when_computed():
    lazy = xr.DataArray([0.5, 0.6], dims="x").chunk({"x": 1})
    result = quorvane.sunshine_percent(lazy, "2014-06-21", 46.05, 14.5, 0.5, 7)
    with pytest.raises(ValueError, match=r"shape: 7\.0 is no cloud shape"):
        result.compute()


def test_mixed_containers_are_refused():
    a = pd.Series([0.5, 0.6], index=[0, 1])
    b = pd.Series(["2014-06-21", "2014-06-22"], index=[1, 2])
    with pytest.raises(ValueError, match="cover and date: Series on different indexes"):
        quorvane.sunshine_percent(a, b, 46.05, 14.5, 0.5, 1)
    field = xr.DataArray([0.5, 0.6], dims="x")
    with pytest.raises(TypeError, match="date: a pandas Series beside a DataArray"):
        quorvane.sunshine_percent(field, b, 46.05, 14.5, 0.5, 1)
    with pytest.raises(TypeError, match="latitude: an array beside a DataArray"):
        quorvane.sunshine_percent(field, "2014-06-21", np.array([46.0, 47.0]), 14.5, 0.5, 1)
    with pytest.raises(TypeError, match="cover: a dask array beside a pandas Series"):
        quorvane.sunshine_percent(da.from_array(np.array([0.5, 0.6])), b, 46.05, 14.5, 0.5, 1)
    with pytest.raises(ValueError, match="a Series result needs one value per row"):
        quorvane.sunshine_percent(a, "2014-06-21", np.array([[46.0], [47.0], [48.0]]), 14.5,
                                  0.5, 1)


def test_the_functions_pickle():
    import pickle

    from quorvane import _kernels

    for name in FUNCTIONS:
        for function in (getattr(quorvane, name), getattr(_kernels, name)):
            assert pickle.loads(pickle.dumps(function)) is function
    # The kernel of the model through the day, as dask's workers get it.
    from quorvane import _dispatch

    for name in DIURNAL:
        kernel = _dispatch.evaluated(getattr(_kernels, name), True)
        again = pickle.loads(pickle.dumps(kernel))
        assert again.func is kernel.func and again.keywords == {"diurnal": True}
