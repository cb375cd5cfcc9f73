#!/usr/bin/python3
"""Speed of the Python package (a benchmark, not a test).

1. sunshine_percent on 2 million cells of one day, against a plain C++
   loop over the same cells in this process (python_reference_loop, loaded
   with ctypes), and against numpy's approximate 100 * (1 - N) ** E:
   a. one site, a cover per cell; b. a grid of 1000 x 2000 sites.
2. Two threads on two halves against one thread on the whole.
3. Per cell, a time x latitude x longitude grid (longitude fastest, a
   date and a site per cell) against one site and date, for the daily
   model and the model through the day (diurnal=True), side by side.
4. A 365-day x 0.25 degree global field (721 x 1440 x 365, about 380
   million cells) on a LocalCluster of 2 worker processes: the time, and
   the peak memory of each worker against the chunk size.

usage: PYTHONPATH=BUILD/python bench/python_bench.py BUILD [--days N] [--skip-dask]
       [--grid-only | --global-only]
"""

import argparse
import ctypes
import os
import resource
import sys
import threading
import time

import numpy as np

import quorvane


def best_of(function, repeat, clock=time.perf_counter):
    """The least time of `repeat` calls, seconds, by `clock`."""
    best = float("inf")
    for _ in range(repeat):
        start = clock()
        function()
        best = min(best, clock() - start)
    return best


def best_of_each(functions, repeat):
    """The least CPU time of this thread for each function, the calls
    alternated, so that a load that comes and goes meets them alike (the
    package's loop and the C++ loop both run on the calling thread)."""
    best = [float("inf")] * len(functions)
    for _ in range(repeat):
        for i, function in enumerate(functions):
            start = time.thread_time()
            function()
            best[i] = min(best[i], time.thread_time() - start)
    return best


def reference(build):
    library = ctypes.CDLL(os.path.join(build, "bench", "libpython_reference_loop.so"))
    function = library.ReferenceSunshinePercent
    pointer = np.ctypeslib.ndpointer(np.float64, flags="C_CONTIGUOUS")
    function.argtypes = [pointer, pointer, pointer, ctypes.c_long, ctypes.c_int, ctypes.c_double,
                         ctypes.c_double, ctypes.c_double, ctypes.c_double, pointer]
    function.restype = None
    return function


def cells_of_one_day(build, repeat):
    loop = reference(build)
    rng = np.random.default_rng(1)
    n_lat, n_lon = 1000, 2000
    cover = rng.uniform(0, 1, n_lat * n_lon)
    args = ("2014-06-21", 0.5, 1)
    print(f"== sunshine_percent on {cover.size:,} cells of one day (CPU time of the calling "
          f"thread, best of {repeat}, alternated)")
    print(f"{'case':<28}{'package':>10}{'C++ loop':>10}{'added':>8}{'numpy approx':>14}"
          f"{'ratio':>7}")

    # a. One site, a cover per cell.
    out = np.empty_like(cover)
    lat, lon = np.array([46.05]), np.array([14.5])
    E = quorvane.shape_factor("2014-06-21", 46.05, 14.5, 0.5, 1)
    package, cpp, approx = best_of_each([
        lambda: quorvane.sunshine_percent(cover, "2014-06-21", 46.05, 14.5, 0.5, 1),
        lambda: loop(cover, lat, lon, cover.size, 1, 21.0, 6.0, 0.5, 1.0, out),
        lambda: 100 * (1 - cover) ** E], repeat)
    same = np.array_equal(out, quorvane.sunshine_percent(cover, "2014-06-21", 46.05, 14.5, 0.5,
                                                         1))
    report("one site", cover.size, package, cpp, approx, same)

    # b. A grid: a site per cell.
    lats = np.linspace(-89.9, 89.9, n_lat)[:, None]
    lons = np.linspace(-179.9, 179.9, n_lon)[None, :]
    field = cover.reshape(n_lat, n_lon)
    flat_lat = np.ascontiguousarray(np.broadcast_to(lats, field.shape)).ravel()
    flat_lon = np.ascontiguousarray(np.broadcast_to(lons, field.shape)).ravel()
    E = quorvane.shape_factor("2014-06-21", lats, lons, 0.5, 1)
    package, cpp, approx = best_of_each([
        lambda: quorvane.sunshine_percent(field, "2014-06-21", lats, lons, 0.5, 1),
        lambda: loop(cover, flat_lat, flat_lon, cover.size, 0, 21.0, 6.0, 0.5, 1.0, out),
        lambda: 100 * (1 - field) ** E], repeat)
    same = np.array_equal(out.reshape(field.shape),
                          quorvane.sunshine_percent(field, "2014-06-21", lats, lons, 0.5, 1),
                          equal_nan=True)
    report("grid 1000 x 2000", cover.size, package, cpp, approx, same)
    return field, lats, lons


def report(case, cells, package, cpp, approx, same):
    print(f"{case:<28}{package * 1e9 / cells:>8.1f}ns{cpp * 1e9 / cells:>8.1f}ns"
          f"{(package / cpp - 1) * 100:>7.1f}%{approx * 1e9 / cells:>12.1f}ns"
          f"{package / approx:>7.1f}" + ("" if same else "  VALUES DIFFER"))


def two_threads(field, lats, lons, repeat):
    half = field.shape[0] // 2
    parts = [(field[:half], lats[:half]), (field[half:], lats[half:])]

    def whole():
        quorvane.sunshine_percent(field, "2014-06-21", lats, lons, 0.5, 1)

    def halves():
        threads = [threading.Thread(target=quorvane.sunshine_percent,
                                    args=(f, "2014-06-21", la, lons, 0.5, 1)) for f, la in parts]
        for t in threads:
            t.start()
        for t in threads:
            t.join()

    one, two = best_of(whole, repeat), best_of(halves, repeat)
    # The process's CPU time over the wall time of the two threads: up to 2
    # where both run at once on free cores, at most 1 were the GIL held.
    wall, cpu = time.perf_counter(), time.process_time()
    halves()
    share = (time.process_time() - cpu) / (time.perf_counter() - wall)
    print(f"== two threads on two halves: one thread {one:.3f} s, two threads {two:.3f} s, "
          f"speed-up {one / two:.2f}; CPU over wall time with two threads {share:.2f} "
          f"(cores: {os.cpu_count()}, load {os.getloadavg()[0]:.2f})")


def grid_against_one_site(repeat):
    """The cost of a cell on a grid of days, latitudes and longitudes
    (longitude fastest, as a field stored time first is) against the same
    number of cells of one site and day, for both evaluations: the library
    keys its days on the latitude and date, so a grid's cells should cost
    little more than one site's."""
    rng = np.random.default_rng(3)
    days, n_lat, n_lon = 4, 90, 1000
    cover = rng.uniform(0, 1, (days, n_lat, n_lon))
    dates = np.array(["2014-03-21", "2014-06-21", "2014-09-23", "2014-12-21"],
                     dtype="datetime64[D]")[:, None, None]
    lats = np.linspace(-65, 65, n_lat)[None, :, None]
    lons = np.linspace(-179.5, 179.5, n_lon)[None, None, :]
    beta, shape = 0.3, 3
    calls = []
    for diurnal in (False, True):
        calls.append(lambda d=diurnal: quorvane.sunshine_percent(cover, "2014-06-21", 46.05, 14.5,
                                                                 beta, shape, diurnal=d))
        calls.append(lambda d=diurnal: quorvane.sunshine_percent(cover, dates, lats, lons, beta,
                                                                 shape, diurnal=d))
    times = best_of_each(calls, repeat)
    cells = cover.size
    print(f"== sunshine_percent per cell, {days} days x {n_lat} latitudes x {n_lon} longitudes "
          f"({cells:,} cells, longitude fastest) against one site and day, shape {shape}, beta "
          f"{beta} (CPU time of the calling thread, best of {repeat}, alternated)")
    print(f"{'evaluation':<14}{'one site':>12}{'grid':>12}{'grid / one site':>18}")
    for name, (one, grid) in zip(("daily", "through the day"), (times[0:2], times[2:4])):
        print(f"{name:<14}{one * 1e9 / cells:>10.1f}ns{grid * 1e9 / cells:>10.1f}ns"
              f"{grid / one:>18.2f}")


def worker_peak_memory():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024


def global_field(days):
    import dask.array
    import distributed
    import pandas as pd
    import xarray as xr

    lat = np.arange(90, -90.125, -0.25)
    lon = np.arange(0, 360, 0.25)
    time_axis = pd.date_range("2021-01-01", periods=days, freq="D")
    chunks = (5, lat.size, lon.size)
    cells = days * lat.size * lon.size
    chunk_bytes = chunks[0] * chunks[1] * chunks[2] * 8
    print(f"== a {days}-day x 0.25 degree global field: {cells:,} cells, chunks of "
          f"{chunks[0]} days ({chunk_bytes / 2**20:.0f} MiB of float64), on a LocalCluster of "
          f"2 worker processes")
    cover = xr.DataArray(dask.array.random.RandomState(5).uniform(0, 1, (days, lat.size, lon.size),
                                                                  chunks=chunks),
                         dims=("time", "latitude", "longitude"),
                         coords={"time": time_axis, "latitude": lat, "longitude": lon})
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  host="127.0.0.1", dashboard_address=None,
                                  memory_limit="6GiB") as cluster, \
            distributed.Client(cluster) as client:
        client.run(lambda: __import__("quorvane"))
        start_memory = client.run(worker_peak_memory)
        start = time.perf_counter()
        percent = quorvane.sunshine_percent(cover, cover["time"], cover["latitude"],
                                            cover["longitude"], 0.5, 1)
        mean = percent.mean("time").compute()
        elapsed = time.perf_counter() - start
        peaks = client.run(worker_peak_memory)
    print(f"time {elapsed:.1f} s ({elapsed * 1e9 / cells * 2:.0f} ns per cell and worker); "
          f"mean sunshine {float(mean.mean()):.2f} %")
    for address, peak in sorted(peaks.items()):
        print(f"worker {address}: peak memory {peak / 2**20:.0f} MiB "
              f"(at start {start_memory[address] / 2**20:.0f} MiB; "
              f"{(peak - start_memory[address]) / chunk_bytes:.1f} chunks)")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build", help="the build folder (with bench/libpython_reference_loop.so)")
    parser.add_argument("--days", type=int, default=365, help="days of the global field")
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--skip-dask", action="store_true")
    parser.add_argument("--grid-only", action="store_true", help="part 3 alone")
    parser.add_argument("--global-only", action="store_true", help="the global field alone")
    args = parser.parse_args()
    print(f"quorvane {quorvane.__version__} from {os.path.dirname(quorvane.__file__)}, "
          f"Python {sys.version.split()[0]}, numpy {np.__version__}")
    if args.grid_only:
        grid_against_one_site(args.repeat)
        return
    if args.global_only:
        global_field(args.days)
        return
    field, lats, lons = cells_of_one_day(args.build, args.repeat)
    two_threads(field, lats, lons, args.repeat)
    grid_against_one_site(args.repeat)
    if not args.skip_dask:
        global_field(args.days)


if __name__ == "__main__":
    main()
