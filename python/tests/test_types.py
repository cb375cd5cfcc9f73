"""The type of a result follows the arguments; bad input is refused with
the argument's name and value; NaN in gives NaN out."""

import datetime
import inspect

import numpy as np
import pandas as pd
import pytest
import xarray as xr

import quorvane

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
WRAPS = {
    "ndarray": lambda a: a,
    "Series": lambda a: pd.Series(a, index=INDEX),
    "DataArray": lambda a: xr.DataArray(a, dims="time", coords={"time": DATES}),
    "dask": lambda a: xr.DataArray(a, dims="time", coords={"time": DATES}).chunk({"time": 2}),
}


@pytest.mark.parametrize("kind", list(WRAPS))
@pytest.mark.parametrize("function", FUNCTIONS)
def test_the_result_follows_the_arguments(function, kind):
    call = getattr(quorvane, function)
    plain = call(*arguments(function, WRAPS["ndarray"]))
    assert type(plain) is np.ndarray and plain.dtype == np.float64 and plain.shape == (5,)
    result = call(*arguments(function, WRAPS[kind]))
    if kind == "ndarray":
        return
    if kind == "Series":
        pd.testing.assert_series_equal(result, pd.Series(plain, index=INDEX, name=function))
        return
    assert isinstance(result, xr.DataArray)
    assert (result.chunks is not None) == (kind == "dask")
    assert result.attrs["units"] and result.attrs["long_name"]
    expected = xr.DataArray(plain, dims="time", coords={"time": DATES}, name=function,
                            attrs=result.attrs)
    xr.testing.assert_identical(result.compute(), expected)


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
                 "beta": "``beta``", "shape": "shape other than"}
DEFAULTS = dict(cover=0.5, sunshine_percent=50.0, date="2014-06-21", latitude=46.05,
                longitude=14.5, beta=0.5, shape=1)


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
        (name, value), = change.items()
        if name not in names:
            continue
        args = {n: DEFAULTS[n] for n in names}
        args[name] = value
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
    with pytest.raises(ValueError, match="a Series result needs one value per row"):
        quorvane.sunshine_percent(a, "2014-06-21", np.array([[46.0], [47.0], [48.0]]), 14.5,
                                  0.5, 1)


def test_the_functions_pickle():
    import pickle

    from quorvane import _kernels

    for name in FUNCTIONS:
        for function in (getattr(quorvane, name), getattr(_kernels, name)):
            assert pickle.loads(pickle.dumps(function)) is function
