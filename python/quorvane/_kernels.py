"""Kernels: numpy in, numpy out, one per public function.

Each kernel takes the public function's arguments as numpy arrays or
scalars (whole arrays, or the blocks of a dask array that xarray's
``apply_ufunc`` hands over), checks them, converts the dates to the day of
the month and the month, broadcasts, and calls the loop of the extension
``_core`` on flat float64 arrays.  They are plain module-level functions so
that dask.distributed can pickle them by name (functions of the extension
itself cannot be pickled).
"""

import datetime

import numpy as np

from . import _core

_SHAPE_NAMES = {"cuboidal": 1.0, "cylindrical": 2.0, "semi-ellipsoidal": 3.0}
_SHAPES_TEXT = "1 (cuboidal), 2 (cylindrical) or 3 (semi-ellipsoidal)"


def _shown(value):
    """A value for a message: numbers as Python writes them, texts quoted."""
    if isinstance(value, (np.floating, np.integer)):
        value = value.item()
    return repr(value)


def _first(values, bad):
    """The first value where `bad` holds (0-d arrays too)."""
    return np.asarray(values)[np.asarray(bad)].flat[0]


def _plain(value):
    """A pandas object as numpy (the kernels see numpy only)."""
    to_numpy = getattr(value, "to_numpy", None)
    return to_numpy() if to_numpy is not None else value


def _numbers(value, name):
    """`value` as a float64 array: numbers, NaN allowed, no infinity."""
    array = np.asarray(_plain(value))
    if array.dtype.kind not in "biuf":
        try:
            array = array.astype(np.float64)
        except (TypeError, ValueError):
            for item in array.flat:
                try:
                    float(item)
                except (TypeError, ValueError):
                    raise ValueError(f"{name}: {_shown(item)} is no number") from None
            raise
    array = array.astype(np.float64, copy=False)
    infinite = np.isinf(array)
    if infinite.any():
        raise ValueError(f"{name}: {_shown(_first(array, infinite))} is no finite number")
    return array


def _latitude(value):
    array = _numbers(value, "latitude")
    outside = np.abs(array) > _core.LATITUDE_LIMIT
    if outside.any():
        raise ValueError(
            f"latitude: {_shown(_first(array, outside))} is no latitude "
            f"(-{_core.LATITUDE_LIMIT:g} to {_core.LATITUDE_LIMIT:g} degrees)")
    return array


def _longitude(value):
    array = _numbers(value, "longitude")
    outside = np.abs(array) > _core.LONGITUDE_LIMIT
    if outside.any():
        raise ValueError(
            f"longitude: {_shown(_first(array, outside))} is no longitude "
            f"(-{_core.LONGITUDE_LIMIT:g} to {_core.LONGITUDE_LIMIT:g} degrees)")
    return array


def _shape_code(item):
    if item is None:
        return np.nan
    if isinstance(item, str):
        code = _SHAPE_NAMES.get(item.strip().lower())
        if code is None:
            raise ValueError(f"shape: {item!r} is no cloud shape: give {_SHAPES_TEXT}")
        return code
    return item


def _shape(value):
    array = np.asarray(_plain(value))
    if array.dtype.kind in "OUS":
        codes = [_shape_code(item) for item in array.flat]
        array = np.array(codes, dtype=object).reshape(array.shape)
    array = _numbers(array, "shape")
    unknown = ~np.isnan(array) & ~np.isin(array, _core.SHAPES)
    if unknown.any():
        raise ValueError(
            f"shape: {_shown(_first(array, unknown))} is no cloud shape: give {_SHAPES_TEXT}")
    return array


def _texts_day_month(texts):
    """Day and month of date texts, as quorvane-series reads its date column."""
    return _core.date_parts([str(t) for t in texts])


def _datetime64_day_month(array):
    days = array.astype("datetime64[D]")
    months = days.astype("datetime64[M]")
    month = (months - days.astype("datetime64[Y]")).astype(np.int64) + 1
    day = (days - months).astype(np.int64) + 1
    missing = np.isnat(array)
    return (np.where(missing, np.nan, day.astype(np.float64)),
            np.where(missing, np.nan, month.astype(np.float64)))


def _object_day_month(item):
    """Day and month of one element of an object array."""
    if item is None:
        return np.nan, np.nan
    if isinstance(item, str):
        day, month = _texts_day_month([item])
        return day[0], month[0]
    if isinstance(item, np.datetime64):
        day, month = _datetime64_day_month(np.array([item]))
        return day[0], month[0]
    if isinstance(item, float) and np.isnan(item):
        return np.nan, np.nan
    if isinstance(item, datetime.date):  # date, datetime, pandas Timestamp
        if item != item:  # pandas NaT
            return np.nan, np.nan
        return float(item.day), float(item.month)
    raise TypeError(f"date: {_shown(item)} is no date: give datetime64, datetime.date, "
                    f"a pandas Timestamp or a 'YYYY-MM-DD' text")


def _day_month(value):
    """Day of the month and month of dates, float64 arrays (NaN for NaT).

    datetime64 values of any unit, texts "YYYY-MM-DD" (or YYYYMMDD, as the
    date column of quorvane-series), datetime.date, datetime.datetime and
    pandas Timestamps (their own calendar day, in their own time zone).
    """
    tz = getattr(getattr(value, "dtype", None), "tz", None)
    if tz is not None:  # a time-zone aware pandas Series or DatetimeIndex
        value = value.dt.tz_localize(None) if hasattr(value, "dt") else value.tz_localize(None)
    array = np.asarray(_plain(value))
    if array.dtype.kind == "M":
        return _datetime64_day_month(array)
    if array.dtype.kind in "US":
        day, month = _texts_day_month(array.astype(str).ravel())
        return day.reshape(array.shape), month.reshape(array.shape)
    if array.dtype.kind == "O":
        pairs = [_object_day_month(item) for item in array.flat]
        day = np.array([p[0] for p in pairs], dtype=np.float64).reshape(array.shape)
        month = np.array([p[1] for p in pairs], dtype=np.float64).reshape(array.shape)
        return day, month
    raise TypeError(f"date: values of type {array.dtype} are no dates: give datetime64, "
                    f"datetime.date, pandas Timestamps or 'YYYY-MM-DD' texts")


def _call(loop, *arrays):
    """Broadcasts `arrays` and runs `loop` on them flat.

    An array of one value goes in as that value (the loop repeats it), so a
    scalar date or site over a large field costs no copy.
    """
    shape = np.broadcast_shapes(*(a.shape for a in arrays))
    flat = [a.reshape(1) if a.size == 1 else
            np.ascontiguousarray(np.broadcast_to(a, shape)).reshape(-1) for a in arrays]
    if any(a.size == 0 for a in arrays):
        return np.empty(shape, dtype=np.float64)
    return loop(*flat).reshape(shape)


def day_of_year(date):
    day, month = _day_month(date)
    return _call(_core.day_of_year, day, month)


def _site_day(loop, date, latitude, longitude):
    day, month = _day_month(date)
    return _call(loop, day, month, _latitude(latitude), _longitude(longitude))


def sunrise(date, latitude, longitude):
    return _site_day(_core.sunrise, date, latitude, longitude)


def sunset(date, latitude, longitude):
    return _site_day(_core.sunset, date, latitude, longitude)


def day_length(date, latitude, longitude):
    return _site_day(_core.day_length, date, latitude, longitude)


def shape_factor(date, latitude, longitude, beta, shape):
    day, month = _day_month(date)
    return _call(_core.shape_factor, day, month, _latitude(latitude), _longitude(longitude),
                 _numbers(beta, "beta"), _shape(shape))


def _cell(loop, name, value, date, latitude, longitude, beta, shape):
    day, month = _day_month(date)
    return _call(loop, _numbers(value, name), day, month, _latitude(latitude),
                 _longitude(longitude), _numbers(beta, "beta"), _shape(shape))


def sunshine_percent(cover, date, latitude, longitude, beta, shape):
    return _cell(_core.sunshine_percent, "cover", cover, date, latitude, longitude, beta, shape)


def sunshine_hours(cover, date, latitude, longitude, beta, shape):
    return _cell(_core.sunshine_hours, "cover", cover, date, latitude, longitude, beta, shape)


def cloud_cover(sunshine_percent, date, latitude, longitude, beta, shape):
    return _cell(_core.cloud_cover, "sunshine_percent", sunshine_percent, date, latitude,
                 longitude, beta, shape)


def cloud_cover_continuous(sunshine_percent, date, latitude, longitude, beta, shape):
    return _cell(_core.cloud_cover_continuous, "sunshine_percent", sunshine_percent, date,
                 latitude, longitude, beta, shape)


# ---------------------------------------------------------------- daytime cover

def daytime_cover(cover, latitude, longitude, *, seconds, first_day, days, step, stamp):
    """The daytime cover of local days `first_day` ... (days since
    1970-01-01) of each cell of `cover`, whose last axis holds the values
    of the UTC stamps `seconds` (seconds since 1970-01-01): an array of the
    cells' shape and one more axis of `days`.  The latitude and longitude
    broadcast to the cells' shape (a trailing axis of 1, as a dask block
    of them has, is dropped)."""
    cover = _numbers(cover, "cover")
    cells_shape = cover.shape[:-1]
    site = []
    for value, check in ((latitude, _latitude), (longitude, _longitude)):
        array = check(value)
        if array.ndim == cover.ndim and array.ndim > 0:
            array = array[..., 0]
        site.append(array)
    cells_shape = np.broadcast_shapes(cells_shape, site[0].shape, site[1].shape)
    cover = np.broadcast_to(cover, cells_shape + cover.shape[-1:])
    cells = int(np.prod(cells_shape, dtype=np.int64))
    # Stamps x cells: a field stored time first is read in place.
    by_stamp = np.moveaxis(cover, -1, 0).reshape(cover.shape[-1], cells)
    site = [a.reshape(1) if a.size == 1 else
            np.ascontiguousarray(np.broadcast_to(a, cells_shape)).reshape(-1) for a in site]
    if cells == 0:
        return np.empty(cells_shape + (days,), dtype=np.float64)
    out = _core.daytime_cover(by_stamp, np.asarray(seconds, dtype=np.int64), site[0], site[1],
                              int(first_day), int(days), int(step), stamp)
    return out.reshape(cells_shape + (days,))
