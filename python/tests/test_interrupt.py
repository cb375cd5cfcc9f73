"""Ctrl-C during a long call ends it with KeyboardInterrupt, and the
package goes on working.

Each case runs in a child interpreter: it makes a short call, starts a
call that takes a minute or more on this machine, and gets SIGINT from
here half a second into it; the call must end with KeyboardInterrupt, and
the short call made again must give what it gave before.  The only limit
of time is a timeout far below the long call's own length, so that a call
that Ctrl-C does not stop fails by it.
"""

import os
import signal
import subprocess
import sys
import textwrap

import pytest

CHILD = """
import sys, threading
import numpy as np, pandas as pd, xarray as xr
import quorvane

def same(a, b):
    if isinstance(a, (pd.DataFrame, pd.Series)):
        return a.equals(b)
    if isinstance(a, xr.DataArray):
        return a.identical(b)
    return np.array_equal(a, b, equal_nan=True)

{setup}
before = short()
threads = threading.active_count()  # with Dask's pool, made by its first call
print("started", flush=True)
try:
    long()
    print("completed", flush=True)
except KeyboardInterrupt:
    print("KeyboardInterrupt", flush=True)
print("same" if same(before, short()) else "different", flush=True)
{after}
print("threads", "no more" if threading.active_count() <= threads else "more", flush=True)
"""

# Each case: the setup of the child, defining short() and long(), and
# what it checks after the interrupt (printing one line each).
CASES = {
    # 2e7 cells, each of a latitude of its own: 3 us each.
    "the model's loop": ("""
date = np.datetime64("2001-03-01") + np.arange(200)[:, None]
lat = np.linspace(-60, 60, 100_000)[None, :]
def short():
    return quorvane.cloud_cover(40.0, date[:3], lat[:, :1000], 10.0, 1.0, 3)
def long():
    quorvane.cloud_cover(40.0, date, lat, 10.0, 1.0, 3)
""", ""),
    # Covers every 10 seconds of 100 days at 6,000 cells (one series read
    # in place at every cell): 100 us a day and cell.
    "daytime_cover": ("""
stamps = np.datetime64("2001-01-01T00:00:00") + np.arange(0, 100 * 86400, 10).astype(
    "timedelta64[s]")
series = np.linspace(0, 1, stamps.size)
def field(cells):
    return xr.DataArray(np.broadcast_to(series[:, None], (stamps.size, cells)),
                        dims=("time", "cell"), coords={
                            "time": stamps, "latitude": ("cell", np.linspace(-60, 60, cells)),
                            "longitude": ("cell", np.zeros(cells))})
def short():
    return quorvane.daytime_cover(field(2))
def long():
    quorvane.daytime_cover(field(6000))
""", ""),
    # One station of 2,400 years, ten days a year, each day at a latitude
    # of its own: each shape's fit leaves out each year in turn.
    "fit": ("""
rng = np.random.default_rng(1)
def series(years):
    n = 10 * years
    cover = rng.random(n)
    return pd.DataFrame({
        "date": [f"{1000 + i // 10:04d}-{1 + i % 12:02d}-{1 + i % 28:02d}" for i in range(n)],
        "latitude": rng.uniform(-60, 60, n), "longitude": 10.0,
        "sunshine_hours": np.clip(12 * (1 - cover) + rng.normal(0, 1, n), 0, None),
        "cloud_cover": cover})
small, large = series(3), series(2400)
def short():
    return quorvane.fit(small)
def long():
    quorvane.fit(large)
""", ""),
    # Dask's threads compute the blocks; Ctrl-C reaches its scheduler on
    # the main thread, and the workers end the blocks they are on.
    "dask": ("""
import dask, dask.array as da
dask.config.set(scheduler="threads", num_workers=2)
lat = da.from_array(np.linspace(-60, 60, 200_000), chunks=1_000)[None, :]
date = np.datetime64("2001-03-01") + np.arange(200)[:, None]
def short():  # on blocks enough for every worker
    return quorvane.cloud_cover(40.0, date[:2], lat[:, :8000], 10.0, 1.0, 3).compute()
def long():
    quorvane.cloud_cover(40.0, date, lat, 10.0, 1.0, 3).compute()
""", ""),
    # A loop on another thread is no call of the main thread's: it runs to
    # its end and gives its values.
    "beside a thread": ("""
lat = np.linspace(-60, 60, 100_000)[None, :]
date = np.datetime64("2001-03-01") + np.arange(200)[:, None]
def short():
    return quorvane.day_length(date[:2], lat[:, :100], 10.0)
def long():
    quorvane.cloud_cover(40.0, date, lat, 10.0, 1.0, 3)
beside = {}
def other():
    beside["values"] = quorvane.cloud_cover(40.0, date[:5], lat, 10.0, 1.0, 1)
thread = threading.Thread(target=other)
thread.start()
""", """
thread.join()
expected = quorvane.cloud_cover(40.0, date[:5], lat, 10.0, 1.0, 1)
print("beside", "same" if same(beside["values"], expected) else "different", flush=True)
"""),
}


@pytest.mark.parametrize("case", list(CASES))
def test_ctrl_c_ends_a_long_call(case):
    setup, after = CASES[case]
    script = CHILD.format(setup=textwrap.dedent(setup), after=textwrap.dedent(after))
    child = subprocess.Popen([sys.executable, "-c", script], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True)
    try:
        assert child.stdout.readline() == "started\n", child.stderr.read()
        try:
            child.wait(timeout=0.5)
        except subprocess.TimeoutExpired:
            pass
        os.kill(child.pid, signal.SIGINT)
        out, err = child.communicate(timeout=20)
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
    assert child.returncode == 0, err
    lines = out.splitlines()
    assert lines[0] == "KeyboardInterrupt", out
    assert lines[1] == "same", out
    if case == "beside a thread":
        assert lines[2] == "beside same", out
    assert lines[-1] == "threads no more", out
