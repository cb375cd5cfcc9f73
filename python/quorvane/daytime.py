"""The daily cover of the daylight hours, from sub-daily covers in UTC."""

import numpy as np
import pandas as pd

from . import _dispatch, _kernels, _units

__all__ = ["daytime_cover"]

SECONDS_PER_DAY = 86400
# Local solar time lies within 12 hours of UTC (longitudes -180 to 180).
HALF_DAY_SECONDS = 43200
STAMPS = {"centre": "centre", "center": "centre", "start": "start", "end": "end"}


def daytime_cover(cover, latitude=None, longitude=None, *, stamp="centre", step=None,
                  time=None):
    """Daily cloud cover of the daylight hours of each local solar day.

    Forms, from covers given every hour (or every few hours) in UTC, the
    daily cover the model takes: the cover of the day's daylight.  Each
    value stands for the interval of one time step around its time stamp;
    local solar time is UTC + longitude / 15 h; a local day's daytime
    cover is the mean of the values weighted by the hours their intervals
    share with the model's sunrise-to-sunset of that day.

    Parameters
    ----------
    cover : xarray.DataArray or pandas.Series
        Sub-daily cloud cover, fraction of the sky.  [0-1]  A DataArray
        with a dimension whose coordinate holds ``datetime64`` times in UTC
        (of any name: ``time``, ``valid_time``, ...) and, unless
        `latitude` and `longitude` are given, coordinates ``latitude`` and
        ``longitude`` (or ``lat`` and ``lon``, or one coordinate each whose
        ``standard_name`` says so); or a Series on a ``DatetimeIndex`` (UTC
        where it has no time zone, else converted to UTC) at one site.
        Units are read as by :func:`sunshine_hours`: ``"%"`` or
        ``"percent"`` divided by 100, ``"1"``, ``"(0 - 1)"`` or ``"0-1"``
        taken as they are.  NaN, or a value outside 0 to 1, is a missing
        value.  Dask-backed covers stay lazy.
    latitude : numeric, optional
        Latitude, north positive, in decimal degrees.  [-90 to 90 °]  A
        number for a Series; for a DataArray, a DataArray on its other
        dimensions (ICON's ``clat``) or a number.  Units of radians are
        converted.
    longitude : numeric, optional
        Longitude, east positive, in decimal degrees.  [-360 to 360 °]  As
        `latitude`.  0 to 360 (ERA5) and -180 to 180 give the same days.
    stamp : {"centre", "start", "end"}
        Where the time stamp lies in the interval of its value: ``"centre"``
        (the default: an instantaneous field such as ERA5's ``tcc``, each
        value standing for half a step before and after its stamp),
        ``"start"`` or ``"end"`` (a mean over the step that ends at its
        stamp).  ``"center"`` is taken too.
    step : str or timedelta, optional
        The time step each value stands for: ``"1h"``, ``"3h"``, a
        ``datetime.timedelta``, ``numpy.timedelta64`` or
        ``pandas.Timedelta``, whole seconds.  By default the shortest time
        between two stamps; it may not be longer than that.
    time : str, optional
        The name of the time dimension of a DataArray, where more than one
        dimension holds times.

    Returns
    -------
    xarray.DataArray or pandas.Series
        Daytime cover, fraction of the sky.  [0-1]  The local solar dates,
        as ``datetime64[ns]`` at 00:00, in place of the times (the same
        dimension name, or the Series' index): each cell's value at a date
        is the cover of that date's daylight at the cell's own longitude.
        The dates run from the UTC date of the middle of the first interval
        to that of the last.  A DataArray keeps its other dimensions and
        coordinates and gets CF ``units``, ``long_name``,
        ``standard_name`` and ``cell_methods``; the result is named
        ``daytime_cover``.

    Raises
    ------
    ValueError
        No time coordinate (or several without `time`), times not
        increasing or NaT, a step shorter than the stamps' spacing allows,
        an unknown `stamp`, a latitude or longitude out of range or missing,
        units of a cover that are neither a fraction nor percent while its
        values exceed 1 (on dask, when computed).
    TypeError
        A cover of another type, a Series without a DatetimeIndex.

    Notes
    -----
    A value's interval is ``[t - step/2, t + step/2]`` for ``stamp="centre"``,
    ``[t, t + step]`` for ``"start"`` and ``[t - step, t]`` for ``"end"``.
    The daylight of a local date is :func:`sunrise` to :func:`sunset` of its
    latitude, day and month (the model's day: 29 February as 1 March), in
    hours of local solar time; a polar day's daylight is the whole 24 h.  A
    day gives NaN where its daylight is not wholly covered by the intervals
    of values 0 to 1, stamps one step apart (the record's first and last
    days, gaps, NaN), and where it has no daylight (a polar night: no
    cover to speak of, while its sunshine is 0 h).  Longitudes are taken
    into -180 to 180, 180 itself as -180 (local time UTC - 12 h).

    Local days of different longitudes begin at different instants: at 90°
    E the local day of 1 June runs from 18:00 UTC on 31 May; the result
    labels it 1 June, and so sunshine from it by :func:`sunshine_hours`
    with the result's dates is that local day's.  This is where the
    longitude matters; the model's sunrise and sunset depend on the
    latitude and date alone.

    A dask-backed cover gives a dask-backed result, chunked as the cover
    along its other dimensions; along time, each chunk of the result holds
    the dates whose first interval middles fall in one chunk of the
    cover's times and reads, beside that chunk, the values of its
    neighbours within 12 h and a step (no rechunking needed; time chunks
    of whole days read least).  Values outside 0 to 1 of a dask-backed
    cover are not counted before computing (no warning).

    Examples
    --------
    >>> import pandas as pd
    >>> import quorvane
    >>> times = pd.date_range("2014-03-20", periods=72, freq="h")
    >>> cover = pd.Series(0.25, index=times).where(times.hour < 12, 0.75)
    >>> quorvane.daytime_cover(cover, 0.0, 0.0).round(4)
    2014-03-20    0.5208
    2014-03-21    0.5208
    2014-03-22    0.5208
    Freq: D, Name: daytime_cover, dtype: float64

    Six hours behind UTC, the last local day's daylight runs past the
    record's end:

    >>> quorvane.daytime_cover(cover, 0.0, -90.0).round(4)
    2014-03-20    0.7292
    2014-03-21    0.7292
    2014-03-22       NaN
    Freq: D, Name: daytime_cover, dtype: float64
    """
    place = _stamp(stamp)
    if _dispatch._is_dataarray(cover):
        return _of_dataarray(cover, latitude, longitude, place, step, time)
    if isinstance(cover, pd.Series):
        if time is not None:
            raise TypeError("time: names a DataArray's time dimension; a Series' times are "
                            "its index")
        return _of_series(cover, latitude, longitude, place, step)
    raise TypeError(f"cover: a {type(cover).__name__} has no times: give a DataArray with a "
                    f"time coordinate or a pandas Series on a DatetimeIndex")


def _stamp(stamp):
    place = STAMPS.get(stamp) if isinstance(stamp, str) else None
    if place is None:
        raise ValueError(f"stamp: {stamp!r} is none of 'centre', 'start', 'end'")
    return place


def _stamp_seconds(times, what):
    """UTC stamps as int64 seconds since 1970-01-01, checked."""
    times = np.asarray(times)
    if times.dtype.kind != "M":
        raise ValueError(f"{what}: times of type {times.dtype}, no datetime64: decode them "
                         f"(xarray.decode_cf, pandas.to_datetime)")
    if times.size == 0:
        raise ValueError(f"{what}: no time stamps")
    if np.isnat(times).any():
        raise ValueError(f"{what}: NaT among the time stamps")
    seconds = times.astype("datetime64[s]")
    if (seconds != times).any():
        raise ValueError(f"{what}: time stamps with fractions of a second")
    seconds = seconds.astype(np.int64)
    if (np.diff(seconds) <= 0).any():
        raise ValueError(f"{what}: the time stamps do not increase strictly: sort them "
                         f"(.sortby, .sort_index) and drop repeated ones")
    return seconds


def _step_seconds(step, seconds):
    spacing = int(np.diff(seconds).min()) if seconds.size > 1 else None
    if step is None:
        if spacing is None:
            raise ValueError("step: one time stamp has no spacing to take a step from: "
                             "give step (\"1h\", \"3h\", ...)")
        return spacing
    if isinstance(step, (int, float, np.number)) and not isinstance(step, np.timedelta64):
        raise ValueError(f"step: {step!r} is no duration: give \"1h\", \"3h\", a timedelta")
    try:
        nanoseconds = pd.Timedelta(step).value
    except (TypeError, ValueError):
        raise ValueError(f"step: {step!r} is no duration: give \"1h\", \"3h\", a "
                         f"timedelta") from None
    if nanoseconds <= 0 or nanoseconds % 1_000_000_000:
        raise ValueError(f"step: {step!r} is no positive whole number of seconds")
    seconds_step = nanoseconds // 1_000_000_000
    if spacing is not None and seconds_step > spacing:
        raise ValueError(f"step: {step!r} is longer than the {pd.Timedelta(spacing, 's')} "
                         f"between two stamps: the values' intervals would overlap")
    return seconds_step


def _lead(place, step):
    """Twice the seconds from an interval's start to its stamp."""
    return {"centre": step, "start": 0, "end": 2 * step}[place]


def _middle_days(seconds, place, step):
    """The UTC date (days since 1970-01-01) of the middle of each interval."""
    doubled = 2 * seconds - _lead(place, step) + step
    return doubled // (2 * SECONDS_PER_DAY)


def _dates(first_day, days):
    return np.arange(first_day, first_day + days).astype("datetime64[D]") \
        .astype("datetime64[ns]")


def _step_text(step):
    if step % 3600:
        return f"{step} s"
    return "1 hour" if step == 3600 else f"{step // 3600} hours"


# ---------------------------------------------------------------- Series

def _of_series(cover, latitude, longitude, place, step):
    index = cover.index
    if not isinstance(index, pd.DatetimeIndex):
        raise TypeError(f"cover: a Series on a {type(index).__name__}: its times go in a "
                        f"DatetimeIndex")
    if index.tz is not None:
        index = index.tz_convert("UTC").tz_localize(None)
    seconds = _stamp_seconds(index.to_numpy(), "cover")
    for value, name in ((latitude, "latitude"), (longitude, "longitude")):
        if value is None or np.ndim(value) != 0 or _dispatch._is_dataarray(value):
            raise ValueError(f"{name}: a Series of one site takes its {name} as a number")
    step = _step_seconds(step, seconds)
    middles = _middle_days(seconds, place, step)
    first_day, days = int(middles[0]), int(middles[-1] - middles[0] + 1)
    values = _units.cover_fraction(cover).to_numpy()
    result = _kernels.daytime_cover(values, latitude, longitude, seconds=seconds,
                                    first_day=first_day, days=days, step=step, stamp=place)
    dates = pd.DatetimeIndex(_dates(first_day, days), name=cover.index.name, freq="D")
    return pd.Series(result, index=dates, name="daytime_cover")


# ---------------------------------------------------------------- DataArray

def _time_dimension(cover, time):
    if time is not None:
        if time not in cover.dims:
            raise ValueError(f"time: {time!r} is no dimension of cover {cover.dims}")
        if time not in cover.coords or cover[time].dtype.kind != "M":
            raise ValueError(f"time: the dimension {time!r} has no datetime64 coordinate: "
                             f"decode its times (xarray.decode_cf)")
        return time
    found = [d for d in cover.dims if d in cover.coords and cover[d].dtype.kind == "M"]
    if len(found) == 1:
        return found[0]
    if not found:
        raise ValueError(f"cover: none of its dimensions {cover.dims} has a coordinate of "
                         f"datetime64 times: decode them (xarray.decode_cf; cftime calendars "
                         f"by .convert_calendar(\"standard\"))")
    raise ValueError(f"cover: the dimensions {tuple(found)} all hold times: name the one of "
                     f"the sub-daily stamps with time=")


def _site_coordinate(cover, value, name, names):
    if value is None:
        for candidate in names:
            if candidate in cover.coords:
                value = cover.coords[candidate]
                break
        else:
            found = [c for c in cover.coords if cover.coords[c].attrs.get("standard_name")
                     == name]
            if len(found) != 1:
                raise ValueError(f"{name}: cover has no coordinate {' or '.join(names)} (nor "
                                 f"one of standard_name {name!r}): give {name}=")
            value = cover.coords[found[0]]
    return _units.degrees(value, name)


def _chunk_plan(seconds, time_chunks, place, step, first_day, days):
    """For each chunk of the result: its first date and number of dates, and
    the stamps [start, stop) it reads.  A chunk of the cover's times gives
    the dates from that of its first interval middle on; the stamps read are
    those whose intervals reach the UTC hours of those dates' local days at
    any longitude (12 hours either side)."""
    middles = _middle_days(seconds, place, step)
    bounds = np.cumsum((0,) + tuple(time_chunks))[:-1]
    starts = sorted({first_day} | {int(middles[b]) for b in bounds[1:]})
    ends = starts[1:] + [first_day + days]
    twice_lead = _lead(place, step)
    plan = []
    for start_day, end_day in zip(starts, ends):
        reach_from = start_day * SECONDS_PER_DAY - HALF_DAY_SECONDS
        reach_to = end_day * SECONDS_PER_DAY + HALF_DAY_SECONDS
        # An interval [s - lead, s - lead + step] meets [reach_from, reach_to].
        first = np.searchsorted(2 * seconds, 2 * reach_from + twice_lead - 2 * step, "left")
        stop = np.searchsorted(2 * seconds, 2 * reach_to + twice_lead, "right")
        plan.append((start_day, end_day - start_day, int(first), int(stop)))
    return plan


def _lazy_daytime(cover, latitude, longitude, seconds, place, step, first_day, days):
    import dask.array as da

    cells_shape = np.broadcast_shapes(cover.shape[:-1], np.shape(latitude), np.shape(longitude))
    cover = da.asarray(cover)
    cover = da.broadcast_to(cover, cells_shape + cover.shape[-1:], chunks=None) \
        if cover.shape[:-1] != cells_shape else cover
    cells_chunks = cover.chunks[:-1]

    def site_blocks(value):
        """The site in blocks beside the cover's, its dims of one value
        (a grid's latitude along the longitudes) kept at one."""
        value = da.asarray(value)
        value = value.reshape((1,) * (len(cells_shape) - value.ndim) + value.shape)
        chunks = tuple(c if n > 1 else (1,) for c, n in zip(cells_chunks, value.shape))
        return value.rechunk(chunks)[..., np.newaxis]

    lat, lon = site_blocks(latitude), site_blocks(longitude)
    pieces = []
    for start_day, count, first, stop in _chunk_plan(seconds, cover.chunks[-1], place, step,
                                                      first_day, days):
        piece = cover[..., first:stop].rechunk({cover.ndim - 1: -1})
        pieces.append(da.map_blocks(
            _kernels.daytime_cover, piece, lat, lon, seconds=seconds[first:stop],
            first_day=start_day, days=count, step=step, stamp=place, dtype=np.float64,
            chunks=cells_chunks + ((count,),)))
    return da.concatenate(pieces, axis=-1) if len(pieces) > 1 else pieces[0]


def _daytime_arrays(cover, latitude, longitude, *, seconds, place, step, first_day, days):
    """apply_ufunc's function: the cover's times last, the site's dims
    broadcast; lazy where any of them is dask-backed."""
    if any(hasattr(a, "dask") for a in (cover, latitude, longitude)):
        return _lazy_daytime(cover, latitude, longitude, seconds, place, step, first_day, days)
    return _kernels.daytime_cover(cover, latitude, longitude, seconds=seconds,
                                  first_day=first_day, days=days, step=step, stamp=place)


def _of_dataarray(cover, latitude, longitude, place, step, time):
    import xarray

    dimension = _time_dimension(cover, time)
    seconds = _stamp_seconds(cover[dimension].values, dimension)
    step = _step_seconds(step, seconds)
    latitude = _site_coordinate(cover, latitude, "latitude", ("latitude", "lat"))
    longitude = _site_coordinate(cover, longitude, "longitude", ("longitude", "lon"))
    for value, name in ((latitude, "latitude"), (longitude, "longitude")):
        if _dispatch._is_dataarray(value) and dimension in value.dims:
            raise ValueError(f"{name}: varies along {dimension!r}: a site's {name} stays")
        if not _dispatch._is_dataarray(value) and np.ndim(value) != 0:
            raise TypeError(f"{name}: an array beside a DataArray has no dims to align on: "
                            f"make it a DataArray (xarray.DataArray(values, dims=...))")
    cover = _units.cover_fraction(cover)
    middles = _middle_days(seconds, place, step)
    first_day, days = int(middles[0]), int(middles[-1] - middles[0] + 1)
    result = xarray.apply_ufunc(
        _daytime_arrays, cover, latitude, longitude,
        input_core_dims=[[dimension], [], []], output_core_dims=[[dimension]],
        exclude_dims={dimension}, dask="allowed",
        kwargs={"seconds": seconds, "place": place, "step": step, "first_day": first_day,
                "days": days})
    result = result.transpose(*cover.dims, ...)
    result = result.assign_coords({dimension: (dimension, _dates(first_day, days), {
        "long_name": "local solar date",
        "comment": "00:00 of the day in local solar time (UTC + longitude / 15 h) of each "
                   "cell"})})
    result.name = "daytime_cover"
    result.attrs = dict(_dispatch.attributes("daytime_cover"), cell_methods=(
        f"{dimension}: mean (interval: {_step_text(step)} comment: daylight hours of the "
        f"local solar day, values weighted by their overlap with sunrise to sunset)"))
    return result
