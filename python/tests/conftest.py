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


@pytest.fixture
def site():
    """Ljubljana: 46.05 N, 14.5 E."""
    return {"latitude": 46.05, "longitude": 14.5}


@pytest.fixture
def dates():
    return pd.to_datetime(["2014-01-15", "2014-03-21", "2014-06-21", "2014-09-23",
                           "2014-12-21"])
