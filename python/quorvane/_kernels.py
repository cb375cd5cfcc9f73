"""Kernels: numpy in, numpy out, one per public function.

Each kernel takes the public function's arguments as numpy arrays or
scalars (whole arrays, or the blocks of a dask array that xarray's
``apply_ufunc`` or dask's ``blockwise`` hands over), checks them, converts
the dates to the day of the month and the month (at the dates' own shape),
and calls the loop of the extension ``_core`` on float64 arrays, which
broadcasts them and reads each in place.  A masked array's
masked elements are missing values, and the result is masked there.  They
are plain module-level functions so that dask.distributed can pickle them
by name (functions of the extension itself cannot be pickled).
"""

import datetime
import functools

import numpy as np
import pandas as pd

from . import _core

# The names of the shapes, and the texts of their codes ("2", as a text
# column or an R factor gives them).
_SHAPE_NAMES = {"cuboidal": 1.0, "cylindrical": 2.0, "semi-ellipsoidal": 3.0,
                "1": 1.0, "2": 2.0, "3": 3.0}
_SHAPES_TEXT = "1 (cuboidal), 2 (cylindrical) or 3 (semi-ellipsoidal)"


def _shown(value):
    """A value for a message: numbers as Python writes them, texts quoted."""
    if isinstance(value, (np.floating, np.integer)):
        value = value.item()
    return repr(value)


def _first(values, bad):
    """The first value where `bad` holds (0-d arrays too)."""
    return np.asarray(values)[np.asarray(bad)].flat[0]


def _is_missing(item):
    """One element that stands for no value: None, NaN, pandas' NA, NaT."""
    if item is None or item is pd.NA or item is pd.NaT:
        return True
    if isinstance(item, (float, np.floating)):
        return bool(np.isnan(item))
    return isinstance(item, np.datetime64) and bool(np.isnat(item))


def plain(value):
    """A pandas object as numpy (the kernels see numpy only): the missing
    values of pandas' nullable types (``Float64``, ``Int64``, ``boolean``,
    ``string``) as NaN in numbers, as None in the rest; times in a time
    zone as the zone's own clock shows them (so their day is its own)."""
    to_numpy = getattr(value, "to_numpy", None)
    if to_numpy is None:
        return value
    dtype = getattr(value, "dtype", None)
    if isinstance(dtype, pd.DatetimeTZDtype):
        local = value.dt if isinstance(value, pd.Series) else value
        return local.tz_localize(None).to_numpy()
    if isinstance(dtype, pd.api.extensions.ExtensionDtype):
        if dtype.kind in "biuf":
            return to_numpy(dtype=np.float64, na_value=np.nan)
        return to_numpy(dtype=object, na_value=None)
    return to_numpy()


def _unmasked(value):
    """A numpy masked array as a plain one whose masked elements are
    missing (NaN, NaT or None, so that the values under the mask are never
    read), and its mask; any other value as it is, and None."""
    if not isinstance(value, np.ma.MaskedArray):
        return value, None
    mask = np.ma.getmaskarray(value)
    data = np.ma.getdata(value)
    if data.dtype.kind == "M":
        filled = data.copy()
        filled[mask] = np.datetime64("NaT")
    elif data.dtype.kind in "iuf":
        filled = data.astype(np.float64)
        filled[mask] = np.nan
    else:  # texts, objects, booleans (a boolean shape stays refused)
        filled = data.astype(object)
        filled[mask] = None
    return filled, mask


def _masks_missing(kernel):
    """`kernel` taking masked arrays as numpy's ufuncs take them: a masked
    element is missing, and the result is a masked array, masked where any
    argument is (NaN under the mask)."""

    @functools.wraps(kernel)
    def masked_kernel(*args, **kwargs):
        pairs = [_unmasked(a) for a in args]
        result = kernel(*(a for a, _ in pairs), **kwargs)
        masks = [m for _, m in pairs if m is not None]
        if not masks:
            return result
        mask = np.zeros(result.shape, dtype=bool)
        for m in masks:
            mask |= m
        result[mask] = np.nan
        return np.ma.MaskedArray(result, mask=mask)

    return masked_kernel


def distinct(array):
    """`array` with each axis it repeats along (a stride of 0, as
    np.broadcast_to makes) cut to one: a view holding each of its values
    once for every place they differ, in the same order, so that a check
    or a conversion of a broadcast argument costs its own size."""
    repeated = [stride == 0 and n > 1 for stride, n in zip(array.strides, array.shape)]
    if array.size == 0 or not any(repeated):
        return array
    return array[tuple(slice(0, 1) if r else slice(None) for r in repeated)]


def _numbers(value, name):
    """`value` as a float64 array: numbers, NaN allowed, no infinity.  A
    broadcast array is converted and checked at its own size, and stays
    broadcast."""
    array = np.asarray(plain(value))
    own = distinct(array)
    if own is not array:
        return np.broadcast_to(_numbers(own, name), array.shape)
    if array.dtype.kind == "O":
        missing = pd.isna(array)
        if missing.any():
            array = np.where(missing, np.nan, array)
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
    own = distinct(array)
    outside = np.abs(own) > _core.LATITUDE_LIMIT
    if outside.any():
        raise ValueError(
            f"latitude: {_shown(_first(own, outside))} is no latitude "
            f"(-{_core.LATITUDE_LIMIT:g} to {_core.LATITUDE_LIMIT:g} degrees)")
    return array


def _longitude(value):
    array = _numbers(value, "longitude")
    own = distinct(array)
    outside = np.abs(own) > _core.LONGITUDE_LIMIT
    if outside.any():
        raise ValueError(
            f"longitude: {_shown(_first(own, outside))} is no longitude "
            f"(-{_core.LONGITUDE_LIMIT:g} to {_core.LONGITUDE_LIMIT:g} degrees)")
    return array


def _no_shape(item):
    return ValueError(f"shape: {_shown(item)} is no cloud shape: give {_SHAPES_TEXT}")


def _shape_code(item):
    if _is_missing(item):
        return np.nan
    if isinstance(item, str):
        code = _SHAPE_NAMES.get(item.strip().lower())
        if code is None:
            raise _no_shape(item)
        return code
    if isinstance(item, (bool, np.bool_)):  # not 1 for True
        raise _no_shape(item)
    return item


def _shape(value):
    dtype = getattr(value, "dtype", None)
    if (dtype if dtype is not None else np.asarray(value).dtype).kind == "b":  # numpy, pandas
        items = [item for item in np.asarray(value, dtype=object).flat if not _is_missing(item)]
        if items:
            raise _no_shape(items[0])
    array = np.asarray(plain(value))
    if array.dtype.kind in "OUS":
        codes = [_shape_code(item) for item in array.flat]
        array = np.array(codes, dtype=object).reshape(array.shape)
    array = _numbers(array, "shape")
    own = distinct(array)
    unknown = ~np.isnan(own) & ~np.isin(own, _core.SHAPES)
    if unknown.any():
        raise _no_shape(_first(own, unknown))
    return array


def _texts_day_month(texts):
    """Day and month of date texts, as quorvane-series reads its date column."""
    return _core.date_parts([str(t) for t in texts])


# The days of the Gregorian calendar's 400 years, after which it repeats:
# the day and month of a date are those of its days modulo the cycle.
_CYCLE = 146097
# The days from 0000-03-01 to 1970-01-01, modulo the cycle.
_EPOCH_FROM_MARCH = 719468 % _CYCLE
# The length of a day in each unit of datetime64 finer than a day.
_PER_DAY = {"h": 24, "m": 24 * 60, "s": 86400, "ms": 86400 * 10**3, "us": 86400 * 10**6,
            "ns": 86400 * 10**9, "ps": 86400 * 10**12, "fs": 86400 * 10**15,
            "as": 86400 * 10**18}
_NAT = np.iinfo(np.int64).min


def _cycle_days(ticks, unit, count):
    """The days since 1970-01-01 (rounded down: a time before midnight is
    the day before) of datetime64 values of `count` `unit`s, `ticks` of
    them, modulo the cycle: exact integers, no overflow in any unit."""
    if unit in ("D", "W"):
        factor = count * (7 if unit == "W" else 1)
        return ticks % _CYCLE * (factor % _CYCLE) % _CYCLE
    per_day = _PER_DAY[unit]
    if count == 1 and per_day <= np.iinfo(np.int64).max:
        return np.floor_divide(ticks, per_day) % _CYCLE
    if count == 1:  # fs, as: int64 holds less than a day either side of 1970
        return np.where(ticks < 0, _CYCLE - 1, 0)
    days = [int(t) * count // per_day % _CYCLE for t in ticks.flat]  # "10ns" and the like
    return np.array(days, dtype=np.int64).reshape(ticks.shape)


def _month_day_of_cycle(days):
    """Month and day of the month of days since 1970-01-01 modulo the cycle
    (the civil calendar of days counted from 1 March 0000, whose leap day
    is the last of its year)."""
    of_cycle = (days + _EPOCH_FROM_MARCH) % _CYCLE
    year = (of_cycle - of_cycle // 1460 + of_cycle // 36524 - of_cycle // 146096) // 365
    of_year = of_cycle - (365 * year + year // 4 - year // 100)  # 0 is 1 March
    from_march = (5 * of_year + 2) // 153
    day = of_year - (153 * from_march + 2) // 5 + 1
    month = np.where(from_march < 10, from_march + 3, from_march - 9)
    return month, day


def _datetime64_day_month(array):
    """Day of the month and month of datetime64 values of any unit, each
    its exact calendar day (proleptic Gregorian, as numpy counts)."""
    unit, count = np.datetime_data(array.dtype)
    ticks = array.view(np.int64)
    missing = ticks == _NAT
    if unit == "generic":
        if not missing.all():
            raise ValueError(f"date: a datetime64 of {_first(ticks, ~missing)} ticks without "
                             f"a unit is no date: give it one (datetime64[D], [s], ...)")
        month = day = np.ones(ticks.shape, dtype=np.int64)
    elif unit == "Y":
        month = day = np.ones(ticks.shape, dtype=np.int64)
    elif unit == "M":
        month = ticks % 12 * (count % 12) % 12 + 1
        day = np.ones(ticks.shape, dtype=np.int64)
    else:
        month, day = _month_day_of_cycle(_cycle_days(ticks, unit, count))
    return (np.where(missing, np.nan, day.astype(np.float64)),
            np.where(missing, np.nan, month.astype(np.float64)))


def _object_day_month(item):
    """Day and month of one element of an object array."""
    if _is_missing(item):
        return np.nan, np.nan
    if isinstance(item, str):
        day, month = _texts_day_month([item])
        return day[0], month[0]
    if isinstance(item, np.datetime64):
        day, month = _datetime64_day_month(np.array([item]))
        return day[0], month[0]
    if isinstance(item, datetime.date):  # date, datetime, pandas Timestamp: their own day
        return float(item.day), float(item.month)
    raise TypeError(f"date: {_shown(item)} is no date: give datetime64, datetime.date, "
                    f"a pandas Timestamp or a 'YYYY-MM-DD' text")


def _objects_day_month(array):
    """Day and month of the elements of an object array: its texts read
    together, the rest one by one."""
    items = array.ravel()
    day = np.empty(items.shape, dtype=np.float64)
    month = np.empty(items.shape, dtype=np.float64)
    texts = np.array([isinstance(item, str) for item in items], dtype=bool)
    if texts.any():
        day[texts], month[texts] = _texts_day_month(items[texts])
    for i in np.flatnonzero(~texts):
        day[i], month[i] = _object_day_month(items[i])
    return day.reshape(array.shape), month.reshape(array.shape)


def _day_month(value):
    """Day of the month and month of dates, float64 arrays (NaN for NaT).

    datetime64 values of any unit, texts "YYYY-MM-DD" (or YYYYMMDD, as the
    date column of quorvane-series), datetime.date, datetime.datetime and
    pandas Timestamps (their own calendar day, in their own time zone);
    None, NaN, NaT and pandas' NA are missing, and so is an array of
    numbers that are all NaN (or none: an empty list).
    """
    if isinstance(value, datetime.date):  # a Timestamp's to_numpy() would be in UTC
        day, month = _object_day_month(value)
        return np.array(day), np.array(month)
    array = np.asarray(plain(value))
    own = distinct(array)
    if own is not array:  # a broadcast array: its own dates, broadcast as it is
        day, month = _day_month(own)
        return np.broadcast_to(day, array.shape), np.broadcast_to(month, array.shape)
    if array.dtype.kind == "M":
        return _datetime64_day_month(array)
    if array.dtype.kind in "US":
        day, month = _texts_day_month(array.astype(str).ravel())
        return day.reshape(array.shape), month.reshape(array.shape)
    if array.dtype.kind == "O":
        return _objects_day_month(array)
    if array.dtype.kind == "f" and np.isnan(array).all():  # [], NaN, numpy's masked constant
        return np.full(array.shape, np.nan), np.full(array.shape, np.nan)
    raise TypeError(f"date: values of type {array.dtype} are no dates: give datetime64, "
                    f"datetime.date, pandas Timestamps or 'YYYY-MM-DD' texts")


def _length(n):
    return "?" if n != n else str(n)  # a dask array's unknown length is NaN


def _shown_shape(shape):
    return "(" + ", ".join(_length(n) for n in shape) + ("," if len(shape) == 1 else "") + ")"


def _pairs_broadcast(a, b):
    """Whether the shapes `a` and `b` broadcast; an unknown length (NaN)
    broadcasts with itself and with 1."""
    for m, n in zip(a[::-1], b[::-1]):
        if not (m == n or m == 1 or n == 1 or (m != m and n != n)):
            return False
    return True


def check_broadcast(named_shapes):
    """A ValueError naming the first two of the arguments (a list of name,
    shape) whose shapes do not broadcast as numpy broadcasts them."""
    for i, (a_name, a) in enumerate(named_shapes):
        for b_name, b in named_shapes[:i]:
            if not _pairs_broadcast(a, b):
                unknown = any(n != n for n in a + b)
                raise ValueError(
                    f"{b_name} of shape {_shown_shape(b)} and {a_name} of shape "
                    f"{_shown_shape(a)} do not broadcast: the lengths of their axes, paired "
                    f"from the last, must be equal or 1"
                    + ("; ? is a length a dask array does not know (.compute_chunk_sizes())"
                       if unknown else ""))


def _call(loop, names, *arrays):
    """Runs `loop` on `arrays` (float64, of the arguments `names`), which
    broadcast together: the loop reads each in place at its own shape and
    strides (a date of shape (T, 1, 1) over a grid of (T, Y, X) cells stays
    T values), and returns the result of the broadcast shape."""
    try:
        np.broadcast_shapes(*(a.shape for a in arrays))
    except ValueError:
        check_broadcast(list(zip(names, (a.shape for a in arrays))))
        raise
    return loop(*arrays)


_SITE_DAY = ("date", "date", "latitude", "longitude")


@_masks_missing
def day_of_year(date):
    day, month = _day_month(date)
    return _call(_core.day_of_year, _SITE_DAY[:2], day, month)


def _site_day(loop, date, latitude, longitude):
    day, month = _day_month(date)
    return _call(loop, _SITE_DAY, day, month, _latitude(latitude), _longitude(longitude))


@_masks_missing
def sunrise(date, latitude, longitude):
    return _site_day(_core.sunrise, date, latitude, longitude)


@_masks_missing
def sunset(date, latitude, longitude):
    return _site_day(_core.sunset, date, latitude, longitude)


@_masks_missing
def day_length(date, latitude, longitude):
    return _site_day(_core.day_length, date, latitude, longitude)


# The kernels of the cloud's quantities take `diurnal` (a bool, checked by
# the public function) for the model through the day, which the loop of
# the extension takes after the arrays; a functools.partial of a kernel
# with it pickles by name as the kernel does.

def _evaluated(loop, diurnal):
    """The loop of the extension with the evaluation after the arrays."""
    return lambda *arrays: loop(*arrays, bool(diurnal))


@_masks_missing
def shape_factor(date, latitude, longitude, beta, shape, *, diurnal=False):
    day, month = _day_month(date)
    return _call(_evaluated(_core.shape_factor, diurnal), _SITE_DAY + ("beta", "shape"), day,
                 month, _latitude(latitude), _longitude(longitude), _numbers(beta, "beta"),
                 _shape(shape))


def _cell(loop, name, value, date, latitude, longitude, beta, shape, diurnal):
    day, month = _day_month(date)
    return _call(_evaluated(loop, diurnal), (name,) + _SITE_DAY + ("beta", "shape"),
                 _numbers(value, name), day, month, _latitude(latitude), _longitude(longitude),
                 _numbers(beta, "beta"), _shape(shape))


@_masks_missing
def sunshine_percent(cover, date, latitude, longitude, beta, shape, *, diurnal=False):
    return _cell(_core.sunshine_percent, "cover", cover, date, latitude, longitude, beta, shape,
                 diurnal)


@_masks_missing
def sunshine_hours(cover, date, latitude, longitude, beta, shape, *, diurnal=False):
    return _cell(_core.sunshine_hours, "cover", cover, date, latitude, longitude, beta, shape,
                 diurnal)


@_masks_missing
def cloud_cover(sunshine_percent, date, latitude, longitude, beta, shape, *, diurnal=False):
    return _cell(_core.cloud_cover, "sunshine_percent", sunshine_percent, date, latitude,
                 longitude, beta, shape, diurnal)


@_masks_missing
def cloud_cover_continuous(sunshine_percent, date, latitude, longitude, beta, shape, *,
                           diurnal=False):
    return _cell(_core.cloud_cover_continuous, "sunshine_percent", sunshine_percent, date,
                 latitude, longitude, beta, shape, diurnal)


# ---------------------------------------------------------------- daytime cover

def daytime_cover(cover, latitude, longitude, *, seconds, first_day, days, step, stamp):
    """The daytime cover of local days `first_day` ... (days since
    1970-01-01) of each cell of `cover`, whose last axis holds the values
    of the UTC stamps `seconds` (seconds since 1970-01-01): an array of the
    cells' shape and one more axis of `days`.  The latitude and longitude
    broadcast to the cells' shape (a trailing axis of 1, as a dask block
    of them has, is dropped); all three are read in place."""
    cover = _numbers(cover, "cover")
    if not cover.flags.aligned:  # a field of a packed record: the loop reads whole doubles
        cover = cover.copy()
    site = []
    for value, check in ((latitude, _latitude), (longitude, _longitude)):
        array = check(value)
        if array.ndim == cover.ndim and array.ndim > 0:
            array = array[..., 0]
        site.append(array)
    np.broadcast_shapes(cover.shape[:-1], site[0].shape, site[1].shape)  # numpy's message
    return _core.daytime_cover(cover, np.asarray(seconds, dtype=np.int64), site[0], site[1],
                               int(first_day), int(days), int(step), stamp)
