"""A chunked field on dask: lazy until computed, its chunks kept, and bit for
bit the eager result, on the threaded scheduler and on a LocalCluster of two
worker processes."""

import dask
import numpy as np
import pytest
import xarray as xr

import quorvane
from conftest import NoComputeScheduler, assert_same_doubles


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


def test_a_bare_dask_array_stays_lazy_with_its_chunks(eager):
    import dask.array as da

    values = field()
    cover = da.from_array(values.values, chunks=(2, 12, 20))
    # numpy arrays and a dask array of dates beside it, broadcast as numpy broadcasts
    date = da.from_array(values["time"].values[:, None, None], chunks=(3, 1, 1))
    lat, lon = values["lat"].values[:, None], values["lon"].values
    with dask.config.set(scheduler=NoComputeScheduler()):
        percent = quorvane.sunshine_percent(cover, date, lat, lon, 1.5, "semi-ellipsoidal")
        lazy = {"sunshine_percent": percent,
                "sunshine_hours": quorvane.sunshine_hours(cover, date, lat, lon, 1.5, 3),
                "cloud_cover": quorvane.cloud_cover(percent, date, lat, lon, 1.5, 3),
                "day_length": quorvane.day_length(date, lat, lon)}
    assert all(type(r) is da.Array for r in lazy.values())
    assert percent.chunks == ((2, 1, 1, 2), (12, 12, 12), (20, 20))  # both arrays' chunks
    assert lazy["day_length"].shape == (6, 36, 40)
    with dask.config.set(scheduler="threads", num_workers=4):
        results = dict(zip(lazy, dask.compute(*lazy.values())))
    for name, expected in eager.items():
        assert_same_doubles(results[name], expected.transpose("time", "lat", "lon").values,
                            name)


def unknown_sizes():
    """A dask array of covers whose chunk sizes are unknown (its values
    above 0.1, picked by a dask array of booleans), and the same values in
    numpy."""
    import dask.array as da

    values = np.random.default_rng(3).uniform(0, 1, 50)
    lazy = da.from_array(values, chunks=7)
    return lazy[lazy > 0.1], values[values > 0.1]


def test_unknown_chunk_sizes_stay_lazy():
    import dask.array as da

    cover, values = unknown_sizes()
    assert np.isnan(cover.shape[0])
    time = np.array(["2014-06-21", "2014-12-21", "2016-02-29"], dtype="datetime64[ns]")
    date = xr.DataArray(time, dims="time", coords={"time": time})
    latitude = xr.DataArray([46.05, -33.9], dims="site", coords={"site": ["a", "b"]},
                            attrs={"units": "degrees_north"})
    with dask.config.set(scheduler=NoComputeScheduler()):
        field = quorvane.sunshine_hours(xr.DataArray(cover, dims="cell"), date, latitude, 14.5,
                                        0.5, 2)
        bare = quorvane.sunshine_hours(cover[:, None], time, 46.05, 14.5, 0.5, 2)
    assert field.dims == ("cell", "time", "site") and field.chunks[1:] == ((3,), (2,))
    assert field.name == "sunshine_hours" and field.attrs["units"] == "hours"
    assert list(field.coords) == ["time", "site"]
    assert field["site"].values.tolist() == ["a", "b"]
    assert type(bare) is da.Array and np.isnan(bare.shape[0])
    with dask.config.set(scheduler="threads", num_workers=4):
        field, bare = dask.compute(field, bare)  # (xarray's .compute() needs known sizes)
    expected = quorvane.sunshine_hours(
        xr.DataArray(values, dims="cell"), date, latitude, 14.5, 0.5, 2)
    assert_same_doubles(field.values, expected.values, "DataArray")
    assert_same_doubles(bare, expected.values[:, :, 0], "dask array")
    with pytest.raises(ValueError, match=r"cover of shape \(\?, 1\) and date of shape \(3, 1\) "
                                         r"do not broadcast: .*\? is a length a dask array"):
        quorvane.sunshine_hours(cover[:, None], time[:, None], 46.05, 14.5, 0.5, 2)
