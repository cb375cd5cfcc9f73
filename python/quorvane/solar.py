"""The model's day: day of the year, sunrise, sunset and day length."""

from . import _dispatch, _kernels
from ._docs import fill

__all__ = ["day_of_year", "sunrise", "sunset", "day_length"]


@fill
def day_of_year(date):
    """Day of the model's common year.

    Parameters
    ----------
    {date}

    Returns
    -------
    numeric
        Day of the year, 1 to 365, as a float: the days of a common year
        before the month, plus the day.  29 February and 1 March are both
        day 60 (pandas' ``dayofyear`` counts leap years instead).
        {returns_type}

    Raises
    ------
    {raises}

    Examples
    --------
    >>> import quorvane
    >>> quorvane.day_of_year("2024-03-01"), quorvane.day_of_year("2024-02-29")
    (60.0, 60.0)
    """
    return _dispatch.apply(_kernels.day_of_year, "day_of_year", {"date": date})


@fill
def sunrise(date, latitude, longitude):
    """Time of sunrise after the polar rule.

    Parameters
    ----------
    {date}
    {latitude}
    {longitude}

    Returns
    -------
    numeric
        Sunrise, hours of the day (the hour angle from midnight at 15° to
        the hour); 0 in a polar day or night.  [h]
        {returns_type}

    Raises
    ------
    {raises}

    Notes
    -----
    {model_notes}

    Examples
    --------
    >>> import quorvane
    >>> round(quorvane.sunrise("2014-06-21", 46.05, 14.5), 4)
    4.2182
    """
    return _dispatch.apply(_kernels.sunrise, "sunrise",
                           {"date": date, "latitude": latitude, "longitude": longitude})


@fill
def sunset(date, latitude, longitude):
    """Time of sunset after the polar rule.

    Parameters
    ----------
    {date}
    {latitude}
    {longitude}

    Returns
    -------
    numeric
        Sunset, hours of the day: 24 - sunrise; 24 in a polar day, 0 in a
        polar night.  [h]
        {returns_type}

    Raises
    ------
    {raises}

    Notes
    -----
    {model_notes}

    Examples
    --------
    >>> import quorvane
    >>> round(quorvane.sunset("2014-06-21", 46.05, 14.5), 4)
    19.7818
    """
    return _dispatch.apply(_kernels.sunset, "sunset",
                           {"date": date, "latitude": latitude, "longitude": longitude})


@fill
def day_length(date, latitude, longitude):
    """Day length: the hours from sunrise to sunset.

    Parameters
    ----------
    {date}
    {latitude}
    {longitude}

    Returns
    -------
    numeric
        Day length.  [h]  24 in a polar day, 0 in a polar night.
        {returns_type}

    Raises
    ------
    {raises}

    Notes
    -----
    {model_notes}

    Examples
    --------
    >>> import quorvane
    >>> round(quorvane.day_length("2014-06-21", 46.05, 14.5), 4)
    15.5637
    >>> quorvane.day_length("2014-12-21", 80.0, 0.0)
    0.0
    """
    return _dispatch.apply(_kernels.day_length, "day_length",
                           {"date": date, "latitude": latitude, "longitude": longitude})
