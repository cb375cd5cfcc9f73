"""A chunked field on dask: lazy until computed, its chunks kept, and bit for
bit the eager result, on the threaded scheduler and on a LocalCluster of two
worker processes."""

import dask
import numpy as np
import pytest
import xarray as xr

import quorvane
from conftest import assert_same_doubles


def field():
    rng = np.random.default_rng(7)
    time = np.array(["2014-02-28", "2014-03-21", "2016-02-29", "2014-06-21", "2014-12-21",
                     "2015-09-23"], dtype="datetime64[ns]")
    lat = np.linspace(-89.5, 89.5, 36)
    lon = np.linspace(-179.0, 179.0, 40)
    cover = xr.DataArray(rng.uniform(0, 1, (time.size, lat.size, lon.size)),
                         dims=("time", "lat", "lon"),
                         coords={"time": time, "lat": lat, "lon": lon}, name="tcc")
    return cover


def compute_all(cover):
    """Every function of the field, with the dates, latitudes and longitudes
    taken from its coordinates."""
    date, lat, lon = cover["time"], cover["lat"], cover["lon"]
    percent = quorvane.sunshine_percent(cover, date, lat, lon, 1.5, "semi-ellipsoidal")
    return {
        "sunshine_percent": percent,
        "sunshine_hours": quorvane.sunshine_hours(cover, date, lat, lon, 1.5, 3),
        "cloud_cover": quorvane.cloud_cover(percent, date, lat, lon, 1.5, 3),
        "day_length": quorvane.day_length(date, lat, lon),
    }


class NoComputeScheduler:
    """A dask scheduler that fails: nothing may compute before .compute()."""

    def __call__(self, dsk, keys, **kwargs):
        raise AssertionError("a dask graph was computed before .compute()")


@pytest.fixture(scope="module")
def eager():
    return compute_all(field())


def assert_same_fields(results, eager):
    for name, expected in eager.items():
        result = results[name]
        assert result.dims == expected.dims and result.name == expected.name
        assert result.attrs == expected.attrs
        assert_same_doubles(result.values, expected.values, name)


def test_the_threaded_scheduler(eager):
    cover = field().chunk({"time": 2, "lat": 12, "lon": 20})
    with dask.config.set(scheduler=NoComputeScheduler()):
        lazy = compute_all(cover)
    assert lazy["sunshine_percent"].chunks == cover.chunks
    assert all(lazy[name].chunks is not None for name in ("sunshine_hours", "cloud_cover"))
    with dask.config.set(scheduler="threads", num_workers=4):
        results = dict(zip(lazy, dask.compute(*lazy.values())))
    assert_same_fields(results, eager)


def test_a_local_cluster_of_two_worker_processes(eager):
    distributed = pytest.importorskip("distributed")
    cover = field().chunk({"time": 3, "lat": 18, "lon": 20})
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  host="127.0.0.1", dashboard_address=None) as cluster, \
            distributed.Client(cluster) as client:
        lazy = compute_all(cover)
        results = dict(zip(lazy, client.compute(list(lazy.values()), sync=True)))
        # The tasks ran on the workers, each a process of its own.
        assert len(client.run(lambda: __import__("os").getpid())) == 2
    assert_same_fields(results, eager)
