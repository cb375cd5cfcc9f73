"""quorvane: sunshine duration under clouds of given cover and shape.

The model of cover2sd and sd2cover for numpy, pandas, xarray and Dask, the
same doubles as the programs; the providers' daily records of
quorvane-import (:func:`read_records`) and the calibration of quorvane-fit
(:func:`fit_model`), and a fit applied to rows as ``quorvane-series --fits``
applies it (:func:`predict`); ``read`` and ``fit`` are former names.

Functions of the model (``help(quorvane.sunshine_percent)`` and the others
say more):

- :func:`day_of_year`, :func:`sunrise`, :func:`sunset`, :func:`day_length`
- :func:`shape_factor`, :func:`sunshine_percent`, :func:`sunshine_hours`
- :func:`cloud_cover`, :func:`cloud_cover_continuous`
- with ``diurnal=True``, the last five give the model through the day:
  the shape factor at every hour angle from sunrise to sunset, as
  ``quorvane-series --diurnal`` gives it
- :func:`daytime_cover`: the daily cover of the daylight hours of local
  solar days, from hourly (or other sub-daily) covers in UTC

Their arguments broadcast as numpy's do; the result is a DataArray if any
argument is one (lazy on dask), else a pandas Series if any is one, else a
dask array (lazy) or a numpy masked array if any is one, else a numpy
array, and a float for scalars.  A DataArray's ``units`` are read: a
cover in percent is divided by 100, a latitude or longitude in radians
turned into degrees.
"""

from ._core import __version__
from .cover import cloud_cover, cloud_cover_continuous
from ._refusal import QuorvaneWarning, RefusalError
from .daytime import daytime_cover
from .fitting import fit, fit_model, predict
from .io import read, read_records
from .solar import day_length, day_of_year, sunrise, sunset
from .sunshine import shape_factor, sunshine_hours, sunshine_percent

__all__ = [
    "__version__",
    "day_of_year", "sunrise", "sunset", "day_length",
    "shape_factor", "sunshine_percent", "sunshine_hours",
    "cloud_cover", "cloud_cover_continuous",
    "daytime_cover",
    "read_records", "fit_model", "predict", "read", "fit", "RefusalError", "QuorvaneWarning",
]
