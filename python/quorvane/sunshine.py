"""The forward model: the shape factor and the sunshine that clouds leave."""

from . import _dispatch, _kernels
from ._docs import fill

__all__ = ["shape_factor", "sunshine_percent", "sunshine_hours"]


@fill
def shape_factor(date, latitude, longitude, beta, shape, *, diurnal=False):
    """Cloud shape factor E of the day.

    Clouds of cover N leave the fraction (1 - N)^E of the possible
    sunshine; E depends on the cloud shape, beta and the sun's height
    (evaluated once a day, or at every hour of the day with
    ``diurnal=True``).

    Parameters
    ----------
    {date}
    {latitude}
    {longitude}
    {beta}
    {shape}
    {diurnal}

    Returns
    -------
    numeric
        The shape factor E (with ``diurnal=True`` E at noon, which may be
        below 0 where the beta is refused).  [-]
        {returns_type}

    Raises
    ------
    {raises}

    Notes
    -----
    {model_notes}

    {diurnal_notes}

    Examples
    --------
    >>> import quorvane
    >>> round(quorvane.shape_factor("2014-06-21", 46.05, 14.5, 0.5, "cuboidal"), 6)
    1.182629
    >>> quorvane.shape_factor("2014-06-21", 46.05, 14.5, 0.0, 1)
    1.0
    >>> round(quorvane.shape_factor("2014-06-21", 46.05, 14.5, 0.5, 1, diurnal=True), 6)
    0.339072
    """
    return _dispatch.apply(_kernels.shape_factor, "shape_factor",
                           {"date": date, "latitude": latitude, "longitude": longitude,
                            "beta": beta, "shape": shape}, diurnal)


@fill
def sunshine_percent(cover, date, latitude, longitude, beta, shape, *, diurnal=False):
    """Sunshine duration under clouds, in percent of the day length.

    The cell cover2sd tabulates: 100 (1 - N)^E up to the rounding of
    Simpson's sum; with ``diurnal=True`` the day's mean of 100 (1 - N)^E(w)
    with E at every hour angle w.

    Parameters
    ----------
    {cover}
    {date}
    {latitude}
    {longitude}
    {beta}
    {shape}
    {diurnal}

    Returns
    -------
    numeric
        Sunshine duration, percent of the day length.  [%]  NaN in a polar
        night; above 100 for a negative shape factor, infinite at cover 1
        where it is negative (with ``diurnal=True`` never: NaN where E
        falls below 0 at some hour).
        {returns_type}

    Raises
    ------
    {raises}

    Notes
    -----
    {model_notes}

    {diurnal_notes}

    ``"%1.1f" % sunshine_percent(...)`` is the cell of cover2sd's
    percentage table for that cover and beta.

    Examples
    --------
    >>> import quorvane
    >>> round(quorvane.sunshine_percent(0.5, "2014-06-21", 46.05, 14.5, 0.5, 1), 4)
    44.0548
    >>> quorvane.sunshine_percent(0.25, "2014-06-21", 46.05, 14.5, 0.0, 1)
    75.0

    With numpy arrays, the arguments broadcast:

    >>> import numpy as np
    >>> quorvane.sunshine_percent(np.array([0.0, 0.5, 1.0]), "2014-06-21", 46.05, 14.5,
    ...                           0.5, 1).round(2)
    array([100.  ,  44.05,   0.  ])

    Through the day, where a positive beta means more sunshine under a
    high sun:

    >>> round(quorvane.sunshine_percent(0.5, "2014-06-21", 46.05, 14.5, 0.5, 1,
    ...                                 diurnal=True), 4)
    64.6696
    """
    return _dispatch.apply(_kernels.sunshine_percent, "sunshine_percent",
                           {"cover": cover, "date": date, "latitude": latitude,
                            "longitude": longitude, "beta": beta, "shape": shape}, diurnal)


@fill
def sunshine_hours(cover, date, latitude, longitude, beta, shape, *, diurnal=False):
    """Sunshine duration under clouds, in hours.

    Parameters
    ----------
    {cover}
    {date}
    {latitude}
    {longitude}
    {beta}
    {shape}
    {diurnal}

    Returns
    -------
    numeric
        Sunshine duration.  [h]  0 in a polar night (with ``diurnal=True``
        NaN where E falls below 0 at some hour).
        {returns_type}

    Raises
    ------
    {raises}

    Notes
    -----
    {model_notes}

    {diurnal_notes}

    ``"%1.1f" % sunshine_hours(...)`` is the cell of cover2sd's table in
    hours.

    Examples
    --------
    >>> import quorvane
    >>> round(quorvane.sunshine_hours(0.5, "2014-06-21", 46.05, 14.5, 0.5, 1), 4)
    6.8566
    """
    return _dispatch.apply(_kernels.sunshine_hours, "sunshine_hours",
                           {"cover": cover, "date": date, "latitude": latitude,
                            "longitude": longitude, "beta": beta, "shape": shape}, diurnal)
