"""quorvane.read against quorvane-import on files in each archive's layout."""

import numpy as np
import pandas as pd
import pytest

import quorvane
from conftest import csv_columns, number

ECAD_HEAD = ("ECA&D style series written for these tests\n\nMISSING VALUE CODE = -9999\n\n"
             "Series of station TESTVILLE (STAID: 123)\n\n")


def dly_line(station, year, month, element, values):
    line = f"{station}{year:04d}{month:02d}{element}"
    for day in range(1, 32):
        line += f"{values.get(day, -9999):5d}   "
    return line + "\n"


DWD_HEADING = ("STATIONS_ID;MESS_DATUM;QN_3;  FX;  FM;QN_4; RSK;RSKF; SDK;SHK_TAG;  NM; VPM;  PM;"
               " TMK; UPM; TXK; TNK; TGK;eor\n")


def dwd_line(station, date, sdk, nm):
    return (f"        {station};{date};   10;   4.1;   1.9;   10;   0.7;   6;{sdk};   0;{nm};"
            f"   7.0; 1001.20;    3.3;   88.00;    5.1;    1.2;   -0.5;eor\n")


FILES = {
    "ecad": {
        "SS_STAID000123.txt": ECAD_HEAD + " STAID, SOUID,    DATE,   SS, Q_SS\n"
        "   123,   456,20000101,   17,    0\n   123,   456,20000102,   -9999,    9\n"
        "   123,   456,20000103,   93,    1\n   123,   456,20000229,  123,    0\n",
        "CC_STAID000123.txt": ECAD_HEAD + " STAID, SOUID,    DATE,   CC, Q_CC\n"
        "   123,   457,20000101,    3,    0\n   123,   457,20000102,    7,    0\n"
        "   123,   457,20000104,    9,    0\n",
    },
    "ghcn": {
        "USW00012345.dly": dly_line("USW00012345", 2000, 1, "TSUN", {1: 210, 2: 95})
        + dly_line("USW00012345", 2000, 1, "ACSH", {1: 30, 3: 100})
        + dly_line("USW00012345", 2000, 1, "TMAX", {1: 12}),
    },
    "dwd": {
        "produkt_klima_tag_20000101_20001231_00433.txt": DWD_HEADING
        + dwd_line("433", "20000101", "    5.300", "   7.7")
        + dwd_line("433", "20000102", "     -999", "   3.0")
        + dwd_line("433", "20000103", "    0.000", "   -999"),
    },
    "knmi": {
        "etmgeg_260.txt": "# STN,YYYYMMDD,DDVEC,   SQ,   SP,   NG,   UG\n\n"
        "  260,20140621,  250,  153,   34,    5,   82\n"
        "  260,20140622,  250,   -1,   34,    9,   82\n"
        "  260,20140623,  250,     ,   34,    8,   82\n",
    },
}


def command_frame(text):
    """quorvane-import's CSV as expected values, parsed without pandas."""
    columns = csv_columns(text)
    return pd.DataFrame({
        "station": pd.Series(columns["station"], dtype=object),
        "date": pd.to_datetime(columns["date"], format="%Y-%m-%d"),
        "sunshine_hours": np.array([number(t) for t in columns["sunshine_hours"]]),
        "cloud_cover": np.array([number(t) for t in columns["cloud_cover"]]),
        "cloud_window": pd.Series(columns["cloud_window"], dtype=object),
    })


@pytest.mark.parametrize("options", [{}, {"keep_suspect": True}], ids=["plain", "suspect"])
@pytest.mark.parametrize("format", list(FILES))
def test_read_gives_the_series_of_quorvane_import(run, tmp_path, format, options):
    if options and format != "ecad":
        pytest.skip("an option of ecad")
    paths = []
    for name, text in FILES[format].items():
        (tmp_path / name).write_text(text)
        paths.append(str(tmp_path / name))
    flags = ["--keep-suspect"] if options else []
    expected = command_frame(run("quorvane-import", format, *flags, *paths))
    assert len(expected) >= 3
    frame = quorvane.read(format, paths if len(paths) > 1 else paths[0], **options)
    pd.testing.assert_frame_equal(frame, expected, check_exact=True)


def test_a_reader_s_message_becomes_the_error(tmp_path, capfd):
    path = tmp_path / "etmgeg_260.txt"
    path.write_text("# STN,YYYYMMDD,   SQ,   NG\n  260,20140621,  1x3,    5\n")
    with pytest.raises(ValueError, match=rf"^{path}: line 2: .*SQ.*\"1x3\""):
        quorvane.read("knmi", path)
    good = tmp_path / "etmgeg_260_good.txt"
    good.write_text(FILES["knmi"]["etmgeg_260.txt"])
    with pytest.raises(ValueError, match="the file is given twice"):
        quorvane.read("knmi", [good, str(good)])
    with pytest.raises(ValueError, match="cannot open"):
        quorvane.read("knmi", tmp_path / "absent.txt")
    assert capfd.readouterr() == ("", "")


@pytest.mark.parametrize("call, message", [
    (lambda: quorvane.read("synop", "x"), "format: 'synop' is no format"),
    (lambda: quorvane.read("knmi", "x", keep_suspect=True), "keep_suspect is an option of"),
    (lambda: quorvane.read("ghcn", "x", cloud="ACXX"), "cloud: 'ACXX' is not ACSH"),
    (lambda: quorvane.read("knmi", []), "files: no file given"),
])
def test_bad_arguments(call, message):
    with pytest.raises(ValueError, match=message):
        call()


@pytest.mark.parametrize("name, text, parts", [
    ("etmgeg_260.txt", "# STN,YYYYMMDD,   SQ,   NG\n  260,20140621,  1x3,    5\n",
     {"rule": "no_number", "line": 2, "column": 3, "field": "SQ", "value": "1x3",
      "message": "{path}: line 2: field 3 (SQ): \"1x3\" is no whole number or blank"}),
    # A file cut mid-line, in an element the reader skips.
    ("x.dly", dly_line("USW00012345", 2000, 1, "TSUN", {15: 210})
     + dly_line("USW00012345", 2000, 1, "PRCP", {})[:150],
     {"rule": "layout", "line": 2, "column": None, "field": None, "value": None,
      "message": "{path}: line 2: is 150 characters long, where a line of a GHCN-Daily .dly file "
                 "has 266 to 269: the line is cut short"}),
])
def test_a_refusal_names_its_parts(tmp_path, name, text, parts):
    path = tmp_path / name
    path.write_text(text)
    with pytest.raises(quorvane.RefusalError) as caught:
        quorvane.read("knmi" if name.startswith("etmgeg") else "ghcn", path)
    error = caught.value
    assert isinstance(error, ValueError)
    assert str(error) == parts["message"].format(path=path)
    assert error.file == str(path)
    assert error.row is None and error.argument is None
    for key in ("rule", "line", "column", "field", "value"):
        assert getattr(error, key) == parts[key], key
