"""quorvane.fit against quorvane-fit on the same series."""

import csv
import io
import math
import warnings

import numpy as np
import pandas as pd
import pytest

import quorvane
from conftest import assert_same_doubles, csv_columns, number

# Cape Town is 33 55 S: the minus on the degrees alone (the site rule
# refuses a negative minute but with degrees 0; -33 -55 0 was -32.08).
STATIONS = pd.DataFrame({"name": ["ljubljana", "tromso", "cape_town"],
                         "lat_deg": [46.0, 69.0, -33.0], "lat_min": [3.0, 39.0, 55.0],
                         "lat_sec": [0.0, 0.0, 0.0], "lon_deg": [14.0, 18.0, 18.0],
                         "lon_min": [30.0, 57.0, 25.0], "lon_sec": [0.0, 0.0, 0.0]})


def observed_series(seed=25):
    """Three stations, three years: oktas, and the model's sunshine hours
    for them with noise, some missing, some in polar night."""
    rng = np.random.default_rng(seed)
    frames = []
    for name, lat in zip(STATIONS["name"], [46.05, 69.65, -33.9167]):
        dates = pd.date_range("2001-01-01", "2003-12-31", freq="D")
        oktas = rng.integers(0, 9, dates.size).astype(float)
        hours = quorvane.sunshine_hours(oktas / 8, dates, lat, 15.0, 1.5, 2)
        hours = np.clip(np.round(hours + rng.normal(0, 0.8, dates.size), 1), 0, None)
        oktas[rng.random(dates.size) < 0.02] = np.nan
        frames.append(pd.DataFrame({"station": name, "date": dates, "cloud_oktas": oktas,
                                    "sunshine_hours": hours}))
    return pd.concat(frames, ignore_index=True)


def command_table(text):
    """quorvane-fit's table parsed without pandas' readers: the columns of
    its header, numbers as float(), yes/no as bool, station, period, model
    and flags as texts."""
    columns = csv_columns(text)
    table = {}
    for name, texts in columns.items():
        if name in ("station", "period", "model", "flags"):
            table[name] = pd.Series(texts, dtype=object)
        elif set(texts) <= {"yes", "no", ""} and set(texts) & {"yes", "no"}:
            table[name] = pd.array([{"yes": True, "no": False}.get(t) for t in texts],
                                   dtype="boolean")
        else:
            try:
                table[name] = [float(t) if t else math.nan for t in texts]
            except ValueError:
                table[name] = pd.Series(texts, dtype=object)
    return pd.DataFrame(table)


def assert_same_table(frame, text):
    expected = command_table(text)
    assert list(frame.columns) == list(expected.columns)
    pd.testing.assert_frame_equal(frame, expected, check_exact=True, check_dtype=False)


@pytest.fixture(scope="module")
def series(tmp_path_factory):
    folder = tmp_path_factory.mktemp("fit")
    frame = observed_series()
    frame.assign(date=frame["date"].dt.strftime("%Y-%m-%d")).to_csv(
        folder / "series.csv", index=False, na_rep="")
    with open(folder / "stations.txt", "w") as f:
        for row in STATIONS.itertuples(index=False):
            f.write(" ".join(str(v) for v in row) + "\n")
    return frame, folder


@pytest.mark.parametrize("by", [None, "month", "season"])
def test_fit_gives_the_table_of_quorvane_fit(run, series, by):
    frame, folder = series
    args = ["--stations", str(folder / "stations.txt"), str(folder / "series.csv")]
    if by:
        args = ["--by", by] + args
    with warnings.catch_warnings(record=True):
        warnings.simplefilter("always")
        table = quorvane.fit(frame, stations=folder / "stations.txt", by=by)
    assert_same_table(table, run("quorvane-fit", *args))
    assert table["best"].dtype == "boolean" and table["station"].nunique() == 3
    if by == "month":
        assert sorted(set(table["period"]), key=int) == [str(m) for m in range(1, 13)]


@pytest.mark.parametrize("models, option", [("diurnal_shape", "diurnal_shape"),
                                            (["cloud_shape"], "cloud_shape"),
                                            (("diurnal_shape", "cloud_shape"),
                                             "diurnal_shape,cloud_shape")])
def test_the_models_as_quorvane_fit_models(run, series, models, option):
    frame, folder = series
    expected = run("quorvane-fit", "--stations", str(folder / "stations.txt"), "--models", option,
                   "--shape", "1", str(folder / "series.csv"))
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        table = quorvane.fit(frame, stations=folder / "stations.txt", shapes=1, models=models)
    assert_same_table(table, expected)
    assert set(table["model"]) == set(option.split(",")) | {"one_minus_n", "power", "linear"}
    # Every station's record has days to fit the model through the day on.
    assert table.loc[table["model"] == "diurnal_shape", "beta"].notna().all()


def test_stations_as_a_frame_and_one_shape(run, series):
    frame, folder = series
    expected = run("quorvane-fit", "--stations", str(folder / "stations.txt"), "--shape", "3",
                   "--beta-range", "0:4", str(folder / "series.csv"))
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        table = quorvane.fit(frame, stations=STATIONS, shapes="semi-ellipsoidal",
                             beta_range=(0, 4))
        by_index = quorvane.fit(frame, stations=STATIONS.set_index("name"), shapes=[3],
                                beta_range=(0, 4))
    assert_same_table(table, expected)
    pd.testing.assert_frame_equal(table, by_index)


def test_a_site_and_a_date_index(run, tmp_path):
    frame = pd.DataFrame({"cloud_cover": [0.5, 0.25, 0.75, 0.0],
                          "sunshine_hours": [7.5, 11.0, 4.5, 14.0]},
                         index=pd.to_datetime(["2014-06-21", "2015-06-21", "2016-06-21",
                                               "2016-06-22"]))
    path = tmp_path / "one.csv"
    path.write_text("date,cloud_cover,sunshine_hours\n2014-06-21,0.5,7.5\n2015-06-21,0.25,11\n"
                    "2016-06-21,0.75,4.5\n2016-06-22,0,14\n")
    expected = run("quorvane-fit", "--site", "46 3 0 14 30 0", str(path))
    assert_same_table(quorvane.fit(frame, site="46 3 0 14 30 0"), expected)
    assert_same_table(quorvane.fit(frame, site=(46, 3, 0, 14, 30, 0)), expected)


def test_the_notes_become_warnings(capfd):
    frame = pd.DataFrame({"date": ["2014-06-21", "2015-06-21", "2016-06-21"],
                          "latitude": [46.05] * 3, "longitude": [14.5] * 3,
                          "cloud_cover": [0.5, np.nan, 0.75], "sunshine_hours": [7.5, 9.0, 4.5]})
    with pytest.warns(quorvane.QuorvaneWarning, match=r"^frame: 1 of 3 rows left out"):
        quorvane.fit(frame, shapes=1)
    assert capfd.readouterr() == ("", "")


@pytest.mark.parametrize("change, message", [
    ({}, "no site: give --site"),
    ({"site": "46 3 0 14 30"}, r'--site: "46 3 0 14 30" is not six numbers'),
    ({"site": "46 3 0 14 30 0", "stations": STATIONS}, "the site is given twice"),
    ({"site": "46 3 0 14 30 0", "by": "week"}, "by: 'week' is neither"),
    ({"site": "46 3 0 14 30 0", "shapes": (1, 2)}, "give the three shapes"),
    ({"site": "46 3 0 14 30 0", "shapes": 5}, r"shape: 5\.0 is no cloud shape"),
    ({"site": "46 3 0 14 30 0", "beta_range": (3, 1)}, "the minimum must be below"),
    ({"site": "46 3 0 14 30 0", "beta_range": (0, math.inf)}, "not two finite numbers"),
    ({"site": "46 3 0 14 30 0", "models": "daily"}, "models: 'daily': give 'cloud_shape', "
     "'diurnal_shape' or both, each once"),
    ({"site": "46 3 0 14 30 0", "models": ()}, r"models: \(\): give"),
    ({"site": "46 3 0 14 30 0", "models": ["cloud_shape", "cloud_shape"]}, "each once"),
    ({"site": "46 3 0 14 30 0", "frame": "bad date"}, r'^frame: line 3: column 2 \(date\): '
     r'"2014-02-30" is no day of the calendar'),
    ({"stations": STATIONS.assign(name=["ok", "bad name", "x"]), "frame": "stations"},
     r"^stations: line 2"),
    ({"site": "46 3 0 14 30 0", "frame": "twice"},
     r'^frame: line 3: station "ok" on 2014-06-21 is given already in line 2$'),
])
def test_refusals(change, message, capfd):
    frame = pd.DataFrame({"station": ["ok", "ok"], "date": ["2014-06-21", "2014-06-22"],
                          "cloud_cover": [0.5, 0.25], "sunshine_hours": [7.5, 11.0]})
    what = change.pop("frame", None)
    if what == "bad date":
        frame.loc[1, "date"] = "2014-02-30"
    elif what == "twice":
        frame.loc[1, "date"] = "2014-06-21"
    with pytest.raises(ValueError, match=message):
        quorvane.fit(frame, **change)
    assert capfd.readouterr() == ("", "")


FRAME = pd.DataFrame({"date": ["2014-06-21", "2014-06-22"], "cloud_cover": [0.5, 0.25],
                      "sunshine_hours": [7.5, 11.0]})
NO_LATITUDE = "is no latitude (-90 to 90 degrees)"
NO_MINUTE = "is no arc minute (0 to below 60, or above -60 with degrees 0)"


@pytest.mark.parametrize("change, parts", [
    ({"frame": FRAME.assign(cloud_cover=["0.5", "half"]), "site": "46 3 0 14 30 0"},
     {"rule": "no_number", "file": "frame", "line": 3, "row": 2, "column": 2,
      "field": "cloud_cover", "value": "half", "argument": None,
      "message": 'frame: line 3: column 2 (cloud_cover): "half" is no number (missing values: '
                 'empty, NA, nan)'}),
    ({}, {"rule": "no_site", "file": "frame", "line": 1, "row": None, "column": None,
          "field": None, "value": None, "argument": None,
          "message": "frame: line 1: no site: give --site, or --stations with a \"station\" "
                     "column, or latitude and longitude columns"}),
    ({"site": "95 0 0 9 0 0"},
     {"rule": "out_of_range", "file": None, "line": None, "row": None, "column": 1,
      "field": "lat_deg lat_min lat_sec", "value": "95 0 0", "argument": "site",
      "message": f'--site: numbers 1-3 (lat_deg lat_min lat_sec): "95 0 0" {NO_LATITUDE}'}),
    ({"site": (46, 70, 0, 14, 30, 0)},
     {"rule": "out_of_range", "file": None, "line": None, "row": None, "column": 2,
      "field": "lat_min", "value": "70.0", "argument": "site",
      "message": f'--site: number 2 (lat_min): "70.0" {NO_MINUTE}'}),
    ({"frame": FRAME.assign(station="b"),
      "stations": STATIONS.assign(lat_deg=[46.0, 95.0, -33.0], name=["a", "b", "c"])},
     {"rule": "out_of_range", "file": "stations", "line": 2, "row": 2, "column": 2,
      "field": "lat_deg lat_min lat_sec", "value": "95.0 39.0 0.0", "argument": None,
      "message": 'stations: line 2: fields 2-4 (lat_deg lat_min lat_sec): "95.0 39.0 0.0" '
                 f"{NO_LATITUDE}"}),
])
def test_a_refusal_names_its_parts(change, parts, capfd):
    frame = change.pop("frame", FRAME)
    with pytest.raises(quorvane.RefusalError) as caught:
        quorvane.fit(frame, **change)
    error = caught.value
    assert isinstance(error, ValueError)
    assert str(error) == parts.pop("message")
    assert {key: getattr(error, key) for key in parts} == parts
    assert capfd.readouterr() == ("", "")


def test_the_notes_name_their_rule():
    frame = FRAME.assign(cloud_cover=[0.5, np.nan])
    with pytest.warns(quorvane.QuorvaneWarning) as notes:
        quorvane.fit(frame, site="46 3 0 14 30 0", shapes=1)
    assert [(n.message.rule, n.message.file) for n in notes] == [("rows_left_out", "frame")]
    assert str(notes[0].message) == "frame: 1 of 2 rows left out: 1 with a missing observation"


def test_minus_zero_degrees_are_south():
    """-0 30 0 is half a degree south, as 0 -30 0 is (the sign bit of the
    degrees is the hemisphere's), and not 0 30 0."""
    frame = FRAME.assign(cloud_cover=[0.5, 0.25])
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", quorvane.QuorvaneWarning)
        south = quorvane.fit(frame, site="0 -30 0 14 30 0", shapes=1)
        pd.testing.assert_frame_equal(quorvane.fit(frame, site=(-0.0, 30, 0, 14, 30, 0), shapes=1),
                                      south)
        pd.testing.assert_frame_equal(quorvane.fit(frame, site="-0 30 0 14 30 0", shapes=1), south)
        north = quorvane.fit(frame, site="0 30 0 14 30 0", shapes=1)
    assert north["beta"][0] != south["beta"][0]


def test_read_records_and_fit_model_are_read_and_fit():
    """The names that mask no other package's, and the former ones kept."""
    assert quorvane.read_records is quorvane.read
    assert quorvane.fit_model is quorvane.fit
    assert {"read_records", "fit_model", "read", "fit"} <= set(quorvane.__all__)


def test_rename_reads_columns_under_other_names(run, series):
    frame, folder = series
    renamed = frame.rename(columns={"sunshine_hours": "sun", "cloud_oktas": "octas"})
    renamed.assign(date=renamed["date"].dt.strftime("%Y-%m-%d")).to_csv(
        folder / "renamed.csv", index=False, na_rep="")
    expected = run("quorvane-fit", "--stations", str(folder / "stations.txt"), "--shape", "2",
                   "--rename", "sun=sunshine_hours", "--rename", "octas=cloud_oktas",
                   str(folder / "renamed.csv"))
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", quorvane.QuorvaneWarning)
        table = quorvane.fit_model(renamed, stations=STATIONS, shapes=2,
                                   rename={"sun": "sunshine_hours", "octas": "cloud_oktas"})
    assert_same_table(table, expected)
    with pytest.raises(quorvane.RefusalError) as refused:
        quorvane.fit_model(renamed, stations=STATIONS, rename={"sunshine": "sunshine_hours"})
    assert refused.value.rule == "rename_no_column"
    with pytest.raises(TypeError, match="rename: .* is no mapping"):
        quorvane.fit_model(renamed, stations=STATIONS, rename=["sun"])


def fits_with_diurnal_lines(text):
    """quorvane-fit's table (CSV text, both models) as rows of texts, with
    ljubljana's March left without a best line of either model."""
    rows = list(csv.reader(io.StringIO(text)))
    header, body = rows[0], rows[1:]
    at = {name: i for i, name in enumerate(header)}
    assert {row[at["model"]] for row in body} >= {"cloud_shape", "diurnal_shape"}
    for row in body:
        if row[at["station"]] == "ljubljana" and row[at["period"]] == "3":
            row[at["best"]] = "no" if row[at["best"]] == "yes" else row[at["best"]]
    return [header] + body


@pytest.mark.parametrize("diurnal", [False, True])
def test_predict_gives_quorvane_series_fits_values(run, series, tmp_path, diurnal):
    frame, folder = series
    stations = str(folder / "stations.txt")
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        fitted = run("quorvane-fit", "--by", "month", "--stations", stations,
                     str(folder / "series.csv"))
    with open(tmp_path / "fits.csv", "w", newline="") as f:
        csv.writer(f, lineterminator="\n").writerows(fits_with_diurnal_lines(fitted))
    args = ["--stations", stations, "--fits", str(tmp_path / "fits.csv")]
    if diurnal:
        args.append("--diurnal")
    columns = csv_columns(run("quorvane-series", "-q", *args, str(folder / "series.csv")))
    table = quorvane.fitting.table_frame(open(tmp_path / "fits.csv").read())
    for quantity, column in [("hours", "model_sunshine_hours"),
                             ("percent", "model_sunshine_percent"),
                             ("cover", "model_cloud_cover")]:
        expected = [number(t) for t in columns[column]]
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            by_path = quorvane.predict(tmp_path / "fits.csv", frame, quantity,
                                       stations=stations, diurnal=diurnal)
            by_frame = quorvane.predict(table, frame, quantity, stations=STATIONS,
                                        diurnal=diurnal)
        assert_same_doubles(by_path, expected, quantity)
        assert_same_doubles(by_frame, expected, quantity)
    march = ((frame["station"] == "ljubljana") & (frame["date"].dt.month == 3)).to_numpy()
    assert np.isnan(by_path[march]).all()
    assert {columns["note"][i] for i in np.flatnonzero(march)} == {
        "no fit for the station and period"}


def test_predict_refuses_a_table_without_the_model_asked_for(tmp_path):
    frame = pd.DataFrame({"date": ["2014-06-21"], "cloud_oktas": [4.0]})
    table = pd.DataFrame({"station": [""], "period": ["all"], "model": ["cloud_shape"],
                          "shape": [1.0], "beta": [0.5],
                          "best": pd.array([True], dtype="boolean")})
    with pytest.raises(quorvane.RefusalError) as caught:
        quorvane.predict(table, frame, site="46 3 0 14 30 0", diurnal=True)
    assert caught.value.rule == "no_best_line"
    assert str(caught.value) == (
        "fits: holds no best diurnal_shape line (the model through the day): fit that model "
        "(quorvane-fit), or take its best cloud_shape lines without diurnal=True")
    (tmp_path / "bad.csv").write_text("period,model,shape,beta,best\nall,cloud_shape,1,x,yes\n")
    with pytest.raises(quorvane.RefusalError) as caught:
        quorvane.predict(tmp_path / "bad.csv", frame, site="46 3 0 14 30 0")
    assert caught.value.rule == "no_number"
    assert str(caught.value).endswith(
        "bad.csv: line 2: column 4 (beta): \"x\" is no number: a best line has a finite beta")
    with pytest.raises(ValueError, match="fits: no column 'best'"):
        quorvane.predict(table.drop(columns="best"), frame, site="46 3 0 14 30 0")
