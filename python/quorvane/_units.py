"""Units read from the arguments: covers in percent, sites in radians.

A DataArray says in its ``units`` attribute what its numbers are.  A cover
whose units say percent is divided by 100 and one whose units say fraction
is taken as it is; under units of any other name, values above 1 are
refused, since a fraction never reaches them.  A latitude or longitude
whose units say radians is turned into degrees.  Covers outside 0 to 1
give NaN; where the values are at hand (anything but a dask-backed array)
one QuorvaneWarning per call counts them.
"""

import sys
import warnings

import numpy as np

from . import _kernels
from .fitting import QuorvaneWarning

# Spellings of the units, compared without blanks and outer parentheses and
# in lower case: ERA5's "(0 - 1)" is "0-1", ICON's "m2 m-2" is "m2m-2".
PERCENT_UNITS = {"%", "percent", "percentage", "0.01"}
FRACTION_UNITS = {"1", "0-1", "fraction", "m2m-2", "m2/m2", "dimensionless", ""}
RADIAN_UNITS = {"rad", "radian", "radians"}

OUTSIDE_HINT = "covers are fractions from 0 to 1; a field in percent needs / 100"


def _spelling(units):
    return "".join(str(units).split()).strip("()").lower()


def _is_dataarray(value):
    xarray = sys.modules.get("xarray")
    return xarray is not None and isinstance(value, xarray.DataArray)


def _is_dask(value):
    """A dask array, bare or inside a DataArray."""
    if _is_dataarray(value):
        return value.chunks is not None
    dask_array = sys.modules.get("dask.array")
    return dask_array is not None and isinstance(value, dask_array.Array)


def warn(message):
    """A QuorvaneWarning shown at the caller's line outside the package."""
    level = 2
    frame = sys._getframe(1)
    while frame is not None and frame.f_globals.get("__name__", "").split(".")[0] == "quorvane":
        frame = frame.f_back
        level += 1
    warnings.warn(message, QuorvaneWarning, stacklevel=level)


def _unknown_units_error(units, largest):
    return ValueError(
        f"cover: values up to {largest:g} under units {str(units)!r}, which are neither a "
        f"fraction nor percent: likely a field in percent ({OUTSIDE_HINT}; with "
        f"units \"%\" it is divided by 100) or in oktas (/ 8); set cover.attrs[\"units\"] to "
        f"\"%\" or \"1\", or convert it")


def refuse_above_one(block, units):
    """A block of a dask-backed cover of unknown units, refused (when it is
    computed) where a value is above 1."""
    largest = np.nanmax(block, initial=-np.inf)
    if largest > 1:
        raise _unknown_units_error(units, largest)
    return block


def _cover_of_units(cover):
    """A DataArray cover as a fraction by its units."""
    units = cover.attrs.get("units")
    if units is None:
        return cover
    spelling = _spelling(units)
    if spelling in FRACTION_UNITS:
        return cover
    if spelling in PERCENT_UNITS:
        return cover / 100
    if cover.chunks is not None:
        return cover.copy(data=cover.data.map_blocks(refuse_above_one, units=units,
                                                     dtype=cover.dtype))
    values = np.asarray(cover.values, dtype=np.float64)
    largest = np.nanmax(values, initial=-np.inf)
    if largest > 1:
        raise _unknown_units_error(units, largest)
    return cover


def _count_outside(cover):
    """The values outside 0 to 1 (NaN is none, and an infinity is refused
    by the kernel) and all values, counted where they are at hand (0, 0 for
    a dask-backed cover)."""
    if _is_dask(cover):
        return 0, 0
    if _is_dataarray(cover):
        values = cover.values
    else:  # pandas' missing values as NaN; a masked array's values under its mask unread
        values = _kernels.plain(cover)
        if isinstance(values, np.ma.MaskedArray):
            values = values.compressed()
    values = np.asarray(values)
    size = values.size
    # A broadcast array counted at its own size: each value stands for
    # size // own.size of the whole.
    values = _kernels.distinct(values)
    repeats = size // values.size if values.size else 0
    if values.dtype.kind not in "biuf":
        try:
            values = values.astype(np.float64)
        except (TypeError, ValueError):
            return 0, 0  # no numbers: the kernel refuses them by name
    outside = np.count_nonzero(values < 0) + np.count_nonzero(values > 1)
    if values.dtype.kind == "f" and outside:
        outside -= np.count_nonzero(np.isinf(values))
    return int(outside) * repeats, size


def cover_fraction(cover):
    """`cover` as a fraction: by its units where it is a DataArray that has
    them; one warning counting the values outside 0 to 1."""
    if _is_dataarray(cover):
        cover = _cover_of_units(cover)
    outside, size = _count_outside(cover)
    if outside:
        warn(f"cover: {outside} of {size} values lie outside 0 to 1 and give NaN: "
             f"{OUTSIDE_HINT}")
    return cover


def degrees(value, name):
    """A latitude or longitude in degrees: a DataArray whose units say
    radians is converted (its units then say degrees)."""
    if not _is_dataarray(value):
        return value
    units = value.attrs.get("units")
    if units is None or _spelling(units) not in RADIAN_UNITS:
        return value
    converted = np.degrees(value)
    converted.attrs = dict(value.attrs, units="degrees_north" if name == "latitude"
                           else "degrees_east")
    return converted


def in_model_units(arguments):
    """The arguments of a model function (a dict of name: value) with the
    cover a fraction and the latitude and longitude in degrees."""
    converted = dict(arguments)
    if "cover" in converted:
        converted["cover"] = cover_fraction(converted["cover"])
    for name in ("latitude", "longitude"):
        if name in converted:
            converted[name] = degrees(converted[name], name)
    return converted
