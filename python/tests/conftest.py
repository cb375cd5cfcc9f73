"""Shared inputs of the package's tests, and the commands they compare with.

The commands are those of the build (QUORVANE_BIN, set by ctest and by
tools/installed_test.sh); their output is parsed here with Python's own csv
module and float(), independently of the package's readers.
"""

import csv
import io
import math
import os
import subprocess

import numpy as np
import pandas as pd
import pytest


@pytest.fixture(scope="session")
def bin_dir():
    folder = os.environ.get("QUORVANE_BIN")
    if not folder:
        pytest.fail("QUORVANE_BIN names no folder of the build's commands")
    return folder


@pytest.fixture(scope="session")
def run(bin_dir):
    """Runs a command of the build; returns its standard output as text."""

    def run_command(name, *args, cwd=None):
        done = subprocess.run([os.path.join(bin_dir, name), *args], cwd=cwd, check=False,
                              capture_output=True, text=True)
        if done.returncode != 0:
            pytest.fail(f"{name} {' '.join(args)}: status {done.returncode}: {done.stderr}")
        return done.stdout

    return run_command


def number(text):
    """A field of a command's CSV: the double of its text, NaN when empty."""
    return float(text) if text != "" else math.nan


def csv_columns(text):
    """A CSV text as {column: list of field texts}."""
    rows = list(csv.reader(io.StringIO(text)))
    header, body = rows[0], rows[1:]
    return {name: [row[i] for row in body] for i, name in enumerate(header)}


def assert_same_doubles(actual, expected, what=""):
    """Equal bit for bit, NaN where NaN."""
    actual = np.asarray(actual, dtype=np.float64)
    expected = np.asarray(expected, dtype=np.float64)
    assert actual.shape == expected.shape, what
    differ = actual.view(np.int64) != expected.view(np.int64)
    differ &= ~(np.isnan(actual) & np.isnan(expected))
    if differ.any():
        i = np.flatnonzero(differ.ravel())[0]
        pytest.fail(f"{what}: {differ.sum()} of {differ.size} values differ, the first at "
                    f"{i}: {actual.ravel()[i]!r} where {expected.ravel()[i]!r}")


class NoComputeScheduler:
    """A dask scheduler that fails: nothing may compute before .compute()."""

    def __call__(self, dsk, keys, **kwargs):
        raise AssertionError("a dask graph was computed before .compute()")


@pytest.fixture
def site():
    """Ljubljana: 46.05 N, 14.5 E."""
    return {"latitude": 46.05, "longitude": 14.5}


@pytest.fixture
def dates():
    return pd.to_datetime(["2014-01-15", "2014-03-21", "2014-06-21", "2014-09-23",
                           "2014-12-21"])


def cds_era5_file(path, start, hours, latitude, longitude, seed=0):
    """A NetCDF file in the layout of ERA5 downloads from today's Climate Data
    Store: the time as `valid_time` (int64 seconds since 1970-01-01),
    `latitude` from north to south, `longitude` 0 to 360, a scalar `number`
    and an `expver` per time, and hourly `tcc` as float32 in "(0 - 1)"."""
    import xarray as xr

    times = pd.date_range(start, periods=hours, freq="h")
    rng = np.random.default_rng(seed)
    tcc = rng.uniform(0, 1, (hours, len(latitude), len(longitude))).astype(np.float32)
    tcc[rng.uniform(size=tcc.shape) < 0.1] = 0  # clear hours
    data = xr.Dataset(
        {"tcc": (("valid_time", "latitude", "longitude"), tcc,
                 {"GRIB_paramId": 164, "GRIB_shortName": "tcc", "GRIB_units": "(0 - 1)",
                  "long_name": "Total cloud cover", "units": "(0 - 1)",
                  "standard_name": "unknown", "coordinates": "number expver"})},
        coords={
            "number": ((), 0, {"long_name": "ensemble member numerical id", "units": "1",
                               "standard_name": "realization"}),
            "valid_time": ("valid_time", times.values,
                           {"long_name": "time", "standard_name": "time"}),
            "latitude": ("latitude", np.asarray(latitude, dtype=np.float64),
                         {"units": "degrees_north", "standard_name": "latitude",
                          "long_name": "latitude", "stored_direction": "decreasing"}),
            "longitude": ("longitude", np.asarray(longitude, dtype=np.float64),
                          {"units": "degrees_east", "standard_name": "longitude",
                           "long_name": "longitude"}),
            "expver": ("valid_time", np.full(hours, "0001", dtype=object),
                       {"long_name": "Experiment version"}),
        },
        attrs={"Conventions": "CF-1.7"})
    data["tcc"].attrs.pop("coordinates")
    data.to_netcdf(path, engine="netcdf4", encoding={
        "valid_time": {"units": "seconds since 1970-01-01", "calendar": "proleptic_gregorian",
                       "dtype": "int64"},
        "tcc": {"dtype": "float32", "zlib": True, "_FillValue": np.float32(np.nan)}})
