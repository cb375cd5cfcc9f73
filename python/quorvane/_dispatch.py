"""The type of a result follows the arguments.

DataArray (through ``xarray.apply_ufunc``, lazy where an argument is
dask-backed) > pandas Series (on the arguments' one index; a one-column
DataFrame is its column) > dask array (lazy, block by block) > numpy
masked array > numpy array > Python float (every argument a scalar).  The
names and CF attributes of the results are in one table here.
"""

import functools
import sys

import numpy as np
import pandas as pd

from . import _kernels, _units

# name: (units, long_name, standard_name or None)
ATTRIBUTES = {
    "day_of_year": ("1", "day of the model's common year (29 February and 1 March are day 60)",
                    None),
    "sunrise": ("hours", "time of sunrise after the polar rule, hours of the day", None),
    "sunset": ("hours", "time of sunset after the polar rule, hours of the day", None),
    "day_length": ("hours", "day length", None),
    "shape_factor": ("1", "cloud shape factor E", None),
    "sunshine_percent": ("percent", "sunshine duration in percent of the day length", None),
    "sunshine_hours": ("hours", "sunshine duration in hours", "duration_of_sunshine"),
    "cloud_cover": ("1", "cloud cover that best explains the sunshine duration",
                    "cloud_area_fraction"),
    "cloud_cover_continuous": ("1", "cloud cover of the exact inverse of the sunshine duration",
                               "cloud_area_fraction"),
    "daytime_cover": ("1", "cloud cover of the daylight hours of the local solar day",
                      "cloud_area_fraction"),
}


# The comment of a result of the model through the day.
DIURNAL_COMMENT = ("the model through the day (diurnal=True): the shape factor evaluated at "
                   "every hour angle from sunrise to sunset")


def attributes(name, diurnal=False):
    """The CF attributes of the result `name` (of the model through the day
    where `diurnal`)."""
    units, long_name, standard_name = ATTRIBUTES[name]
    if diurnal and name == "shape_factor":
        long_name += " at noon"
    attrs = {"units": units, "long_name": long_name}
    if standard_name is not None:
        attrs["standard_name"] = standard_name
    if diurnal:
        attrs["comment"] = DIURNAL_COMMENT
    return attrs


def evaluated(kernel, diurnal):
    """`kernel` for the evaluation `diurnal` asks for: as it is for the
    daily model (False), with ``diurnal=True`` for the model through the
    day.  A TypeError for anything but True or False (numpy's too)."""
    if not isinstance(diurnal, (bool, np.bool_)):
        raise TypeError(f"diurnal: {diurnal!r} is no boolean: give True (the model through "
                        f"the day) or False")
    return functools.partial(kernel, diurnal=True) if diurnal else kernel


def _is_dataarray(value):
    xarray = sys.modules.get("xarray")  # no DataArray without xarray imported
    return xarray is not None and isinstance(value, xarray.DataArray)


def _is_dask_array(value):
    dask_array = sys.modules.get("dask.array")  # no dask array without dask.array imported
    return dask_array is not None and isinstance(value, dask_array.Array)


def _is_scalar(value):
    return np.ndim(value) == 0 and not isinstance(value, (pd.Series, pd.Index)) \
        and not _is_dataarray(value) and not _is_dask_array(value)


def _column(name, value):
    """A one-column DataFrame as its column (a Series on its index)."""
    if not isinstance(value, pd.DataFrame):
        return value
    if value.shape[1] != 1:
        raise TypeError(f"{name}: a DataFrame of {value.shape[1]} columns: give one column "
                        f"(frame[\"column\"], a Series)")
    return value.iloc[:, 0]


def apply(kernel, name, arguments, diurnal=False):
    """`kernel` on `arguments` (a dict of name: value, in the kernel's order),
    as the type rule says, after the units of a cover, latitude and
    longitude (_units.py); with ``diurnal=True`` for the model through the
    day (checked here first)."""
    kernel = evaluated(kernel, diurnal)
    arguments = {n: _column(n, v) for n, v in arguments.items()}
    arguments = _units.in_model_units(arguments)
    names = list(arguments)
    values = list(arguments.values())
    if any(_is_dataarray(v) for v in values):
        return _apply_dataarray(kernel, name, names, values, bool(diurnal))
    series = [(n, v) for n, v in zip(names, values) if isinstance(v, pd.Series)]
    if series:
        return _apply_series(kernel, name, names, series, values)
    if any(_is_dask_array(v) for v in values):
        return _apply_dask(kernel, name, names, values)
    result = kernel(*values)
    if all(_is_scalar(v) for v in values):
        # numpy's masked constant gives masked, as in numpy's ufuncs
        return np.ma.masked if np.ma.is_masked(result) else float(result)
    return result


def _apply_dask(kernel, name, names, values):
    """`kernel` on each block of the dask arrays among `values`, the
    arrays and numpy arrays broadcast as numpy broadcasts (the chunks
    kept, unknown chunk sizes too), the scalars given whole to each block:
    a dask array, computed when asked."""
    import dask.array

    _kernels.check_broadcast([(n, np.shape(v)) for n, v in zip(names, values)
                              if not _is_scalar(v)])
    arguments = []  # (array, its axes numbered from the last) or (scalar, None)
    for v in values:
        if _is_scalar(v):
            arguments += [v, None]
        else:
            v = v if _is_dask_array(v) else dask.array.asarray(_kernels.plain(v))
            arguments += [v, tuple(range(v.ndim))[::-1]]
    ndim = max(np.ndim(v) for v in values)
    return dask.array.blockwise(kernel, tuple(range(ndim))[::-1], *arguments, token=name,
                                dtype=np.float64, meta=np.empty((0,) * ndim, dtype=np.float64))


def _apply_series(kernel, name, names, series, values):
    first_name, first = series[0]
    for other_name, value in zip(names, values):
        if _is_dask_array(value):
            raise TypeError(
                f"{other_name}: a dask array beside a pandas Series, whose result would hold "
                f"its values: give its .compute(), or DataArrays to stay lazy")
    for other_name, other in series[1:]:
        if not first.index.equals(other.index):
            raise ValueError(
                f"{first_name} and {other_name}: Series on different indexes; pandas would "
                f"align them and fill NaN: give Series of one index (or their .to_numpy())")
    result = kernel(*values)
    if result.shape != (len(first),):
        raise ValueError(
            f"{first_name}: a Series of {len(first)} values broadcasts to the shape "
            f"{result.shape}: a Series result needs one value per row of its index")
    return pd.Series(result, index=first.index, name=name)


def _apply_dataarray(kernel, name, names, values, diurnal):
    import xarray

    for n, v in zip(names, values):
        if isinstance(v, (pd.Series, pd.Index)):
            raise TypeError(
                f"{n}: a pandas {type(v).__name__} beside a DataArray: make it a DataArray "
                f"(xarray.DataArray(x) or x.to_xarray()), or give its .to_numpy() with dims")
        if not _is_dataarray(v) and not _is_scalar(v):
            raise TypeError(
                f"{n}: an array beside a DataArray has no dims to align on: make it a "
                f"DataArray (xarray.DataArray(values, dims=...))")
    unknown = {d for v in values if _is_dataarray(v) for d, n in v.sizes.items() if n != n}
    if unknown:
        result = _apply_unknown_sizes(kernel, name, names, values, unknown)
    else:
        # The coordinates keep their attributes (units of latitude and
        # longitude); the result's own are replaced whole by the table's, so
        # that no argument's attributes (a cover's units "1") land on it.
        result = xarray.apply_ufunc(kernel, *values, dask="parallelized",
                                    output_dtypes=[np.float64], keep_attrs="override")
    result.name = name
    result.attrs = attributes(name, diurnal)
    return result


def _apply_unknown_sizes(kernel, name, names, values, unknown):
    """The DataArray of `kernel` on DataArrays of which some are dask-backed
    with chunks of unknown sizes (after boolean indexing) along the
    dimensions `unknown`, which ``apply_ufunc`` cannot compare: aligned as
    it aligns them along the other dimensions, their data broadcast by
    dimension name and computed lazily block by block; the coordinates of
    the arguments (none can lie along an unknown dimension) kept."""
    import xarray

    arrays = iter(xarray.align(*(v for v in values if _is_dataarray(v)), join="exact",
                               exclude=unknown))
    values = [next(arrays) if _is_dataarray(v) else v for v in values]
    dims = []  # in the order of first appearance, as apply_ufunc orders them
    for v in values:
        dims += [d for d in getattr(v, "dims", ()) if d not in dims]
    data = []
    for v in values:
        if _is_dataarray(v):
            own = v.transpose(*(d for d in dims if d in v.dims)).data
            v = own[tuple(slice(None) if d in v.dims else np.newaxis for d in dims)]
        data.append(v)
    result = xarray.DataArray(_apply_dask(kernel, name, names, data), dims=dims)
    coords = {}
    for v in values:
        if _is_dataarray(v):
            for coord_name, coord in v.coords.items():
                coords.setdefault(coord_name, coord.variable)
    return result.assign_coords(coords)
