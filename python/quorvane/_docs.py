"""Paragraphs shared by the docstrings of the public functions."""

import inspect
import textwrap

PARAMETERS = {
    "date": """date : date-like
        Date: numpy ``datetime64`` (any unit, ``Y`` to ``as``: its exact
        calendar day; the time of day is ignored), ``datetime.date``,
        ``datetime.datetime`` or pandas ``Timestamp`` (its own calendar
        day, in its own time zone), a ``DatetimeIndex``, or a text
        ``"YYYY-MM-DD"`` (or ``"YYYYMMDD"``).  The model takes the day of
        the month and the month.  NaT, None and pandas' ``NA`` give
        NaN.""",
    "latitude": """latitude : numeric
        Latitude, north positive, in decimal degrees.  [-90 to 90 °]  A
        DataArray whose ``units`` say radians is turned into degrees.""",
    "longitude": """longitude : numeric
        Longitude, east positive, in decimal degrees.  [-360 to 360 °]  A
        DataArray whose ``units`` say radians is turned into degrees.""",
    "beta": """beta : numeric
        The cloud parameter beta, any finite number (the fits of
        :func:`quorvane.fit_model` search -2 to 10).  [-]""",
    "shape": """shape : numeric or str
        Cloud shape: 1 or ``"cuboidal"``, 2 or ``"cylindrical"``, 3 or
        ``"semi-ellipsoidal"`` (or the code as a text, ``"2"``); no
        boolean.""",
    "cover": """cover : numeric
        Cloud cover, fraction of the sky.  [0-1]  A DataArray's ``units``
        are read: ``"%"`` or ``"percent"`` is divided by 100; ``"1"``,
        ``"(0 - 1)"``, ``"0-1"`` or ``"fraction"`` is taken as it is.  A
        cover outside 0 to 1 gives NaN, and one ``QuorvaneWarning`` per
        call counts them (not on a dask-backed array, whose values are not
        at hand before computing).""",
    "sunshine_percent": """sunshine_percent : numeric
        Observed sunshine duration in percent of the model's day length
        (from hours: ``100 * hours / day_length(...)``, as quorvane-series
        converts).  [%]  A negative value gives NaN; a value above 100 is
        taken as it is.""",
    "diurnal": """diurnal : bool, default False
        True for the model through the day: the shape factor evaluated at
        every hour angle from sunrise to sunset instead of once a day (see
        Notes).  Its beta has the opposite sign of the daily model's for
        the same clouds.""",
}

RETURNS_TYPE = """The type follows the arguments: an xarray ``DataArray`` if any
        argument is one (its dims and coords, lazy if any argument is
        dask-backed, with CF ``units`` and ``long_name``), else a pandas
        ``Series`` on the index of the Series arguments (a one-column
        ``DataFrame`` is its column), else a dask array (lazy, the
        arguments' chunks) if any argument is one, else a numpy masked
        array (masked where an argument is) if any argument is one, else a
        numpy array of the broadcast shape, and a float where every
        argument is a scalar.  Empty arguments give an empty result."""

# The arguments whose values are numbers, as the messages name them.
NUMBERS = ("cover", "sunshine_percent", "latitude", "longitude", "beta")


def raises(names):
    """The Raises paragraph of a function of the arguments `names`: only
    what the checks of those arguments can raise."""
    values = []
    if "date" in names:
        values.append('a date text that is no day of the calendar ("2013-02-29") '
                      "or in neither form; a datetime64 without a unit")
    numbers = [f"``{n}``" for n in names if n in NUMBERS]
    if numbers:
        listed = numbers[0] if len(numbers) == 1 else \
            ", ".join(numbers[:-1]) + " or " + numbers[-1]
        values.append(f"a value of {listed} that is no number or is infinite")
    if "latitude" in names:
        values.append("a latitude beyond ±90 degrees")
    if "longitude" in names:
        values.append("a longitude beyond ±360 degrees")
    if "shape" in names:
        values.append("a shape other than 1, 2, 3 and their names")
    if "cover" in names:
        values.append("a cover whose ``units`` are neither a fraction nor percent, with "
                      "values above 1 (on a dask-backed array, when computed)")
    several = len(names) > 1
    if several:
        values.append("Series on different indexes, or a Series that the other "
                      "arguments broadcast to more than one value a row; arguments whose "
                      "shapes do not broadcast, named with their shapes")
    types = ["a date of another type (a number, a timedelta)"]
    if "diurnal" in names:
        types.append("a ``diurnal`` other than True or False")
    if several:
        types.append("a pandas object or a plain array beside a DataArray; a dask array "
                     "beside a Series")
    types.append("a DataFrame of more than one column")
    value_text = "Named with the argument and its value: " + "; ".join(values) + "."
    type_text = "; ".join(types)
    return "\n".join(["ValueError", _indented(value_text),
                      "    TypeError", _indented(type_text[0].upper() + type_text[1:] + ".")])


def _indented(text):
    """`text` wrapped as a numpydoc description under a Raises entry."""
    return textwrap.fill(text, width=76, initial_indent=" " * 8, subsequent_indent=" " * 8)


MODEL_NOTES = """The values are those of quorvane-series for a row of the same
    date, ``latitude`` and ``longitude`` columns, beta and shape: the same
    doubles, bit for bit, and so what cover2sd and sd2cover compute for an
    ``input.txt`` of that site (the decimal degrees as degrees with 0 arc
    minutes and 0 arc seconds), day, month, beta and shape.  The model's
    year is a common year: 29 February computes as day 60, as 1 March.  In
    a polar day or night (no sunrise) the sun stays up or down by hemisphere
    and season (days 80 to 265 of the year are the northern summer), and a
    polar night has no day length to be a percentage of.  The sunshine
    integral is Simpson's sum over 10 000 panels.  NaN in any argument
    gives NaN, and so do None and pandas' ``NA`` (of ``Float64``,
    ``Int64``, ``string`` ...)."""


DIURNAL_NOTES = """With ``diurnal=True`` the values are those of ``quorvane-series
    --diurnal``, the model through the day: E is evaluated at every hour
    angle w from sunrise to sunset, with z(w) = A - cos(w) B the sine of
    the sun's elevation at w and U = +1, and the sunshine is the day's
    mean of (1 - N)^E(w), integrated to 1e-12 relative for ``|beta|`` up
    to 10.  ``shape_factor`` is then E at noon.  Where E falls below 0 at
    some hour of the day for that beta (shapes 1 and 2 with a large
    positive beta under a high sun), the sunshine and the covers are NaN:
    never a percentage above 100 nor an infinity."""


def fill(function):
    """Puts the shared paragraphs into the docstring of `function`."""
    text = function.__doc__
    for name, paragraph in PARAMETERS.items():
        text = text.replace("{" + name + "}", paragraph)
    text = text.replace("{returns_type}", RETURNS_TYPE)
    text = text.replace("{raises}", raises(list(inspect.signature(function).parameters)))
    text = text.replace("{model_notes}", MODEL_NOTES)
    text = text.replace("{diurnal_notes}", DIURNAL_NOTES)
    function.__doc__ = text
    return function
