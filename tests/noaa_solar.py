"""An independent solar day: NOAA's published solar equations.

Typed from the description of NOAA's Global Monitoring Laboratory, "General
Solar Position Calculations" (gml.noaa.gov/grad/solcalc/solareqns.PDF): the
fractional year, the equation of time and the declination as short Fourier
series, and the hour angle of sunrise and sunset for a given zenith angle of
the sun's centre.  Nothing here comes from quorvane; it is the reference that
tests/solar_accuracy.py holds the model's solar day against.

Beside it, as a check of the typing, the declination and equation of time
of NOAA's Solar Calculator ("Solar Calculation Details",
gml.noaa.gov/grad/solcalc/calcdetails.html: Meeus's "Astronomical
Algorithms" from the Julian century), a second formulation with other
constants: the two must agree within the series' own accuracy.

Units: angles of the site and the zenith in degrees, the declination in
radians (as NOAA gives it), the equation of time in minutes, times of day
and day lengths in hours.
"""

import calendar
import math

# The zenith angle of the sun's centre at sunrise and sunset: 90 degrees is
# the geometric horizon; 90.833 degrees is NOAA's allowance for refraction
# at the horizon (about 34') and the sun's upper limb (about 16').
GEOMETRIC_ZENITH = 90.0
REFRACTED_ZENITH = 90.833


def fractional_year(day_of_year, utc_hour, days_in_year=365):
    """The fractional year gamma, radians: 2 pi / 365 (day - 1 + (hour - 12) / 24).

    day_of_year counts from 1 on 1 January; days_in_year is 366 in a leap year.
    """
    return 2 * math.pi / days_in_year * (day_of_year - 1 + (utc_hour - 12) / 24)


def equation_of_time(gamma):
    """The equation of time, minutes: apparent solar time less mean solar time."""
    return 229.18 * (0.000075 + 0.001868 * math.cos(gamma) - 0.032077 * math.sin(gamma)
                     - 0.014615 * math.cos(2 * gamma) - 0.040849 * math.sin(2 * gamma))


def declination(gamma):
    """The solar declination, radians."""
    return (0.006918 - 0.399912 * math.cos(gamma) + 0.070257 * math.sin(gamma)
            - 0.006758 * math.cos(2 * gamma) + 0.000907 * math.sin(2 * gamma)
            - 0.002697 * math.cos(3 * gamma) + 0.00148 * math.sin(3 * gamma))


def sunrise_hour_angle(latitude, decl, zenith):
    """The hour angle of sunrise from noon, degrees, 0 to 180.

    ha = arccos(cos(zenith) / (cos(lat) cos(decl)) - tan(lat) tan(decl)); 180
    where the sun stays above the zenith angle all day (polar day), 0 where
    it never rises to it (polar night).
    """
    phi = math.radians(latitude)
    x = (math.cos(math.radians(zenith)) / (math.cos(phi) * math.cos(decl))
         - math.tan(phi) * math.tan(decl))
    if x <= -1:
        return 180.0
    if x >= 1:
        return 0.0
    return math.degrees(math.acos(x))


def julian_day(date, utc_hour):
    """The Julian day of a Gregorian date (datetime.date) at a UTC hour."""
    return date.toordinal() + 1721424.5 + utc_hour / 24


def calculator_declination_and_equation_of_time(julian_day):
    """NOAA's Solar Calculator at a Julian day: (declination in radians,
    equation of time in minutes)."""
    t = (julian_day - 2451545) / 36525  # Julian centuries from J2000.0
    mean_longitude = (280.46646 + t * (36000.76983 + t * 0.0003032)) % 360  # degrees
    mean_anomaly = 357.52911 + t * (35999.05029 - 0.0001537 * t)  # degrees
    eccentricity = 0.016708634 - t * (0.000042037 + 0.0000001267 * t)
    m = math.radians(mean_anomaly)
    centre = (math.sin(m) * (1.914602 - t * (0.004817 + 0.000014 * t))
              + math.sin(2 * m) * (0.019993 - 0.000101 * t) + math.sin(3 * m) * 0.000289)
    omega = math.radians(125.04 - 1934.136 * t)
    apparent_longitude = mean_longitude + centre - 0.00569 - 0.00478 * math.sin(omega)
    mean_obliquity = 23 + (26 + (21.448 - t * (46.815 + t * (0.00059 - t * 0.001813))) / 60) / 60
    obliquity = math.radians(mean_obliquity + 0.00256 * math.cos(omega))
    decl = math.asin(math.sin(obliquity) * math.sin(math.radians(apparent_longitude)))
    y = math.tan(obliquity / 2) ** 2
    l0 = math.radians(mean_longitude)
    eqtime = 4 * math.degrees(y * math.sin(2 * l0) - 2 * eccentricity * math.sin(m)
                              + 4 * eccentricity * y * math.sin(m) * math.cos(2 * l0)
                              - 0.5 * y * y * math.sin(4 * l0)
                              - 1.25 * eccentricity * eccentricity * math.sin(2 * m))
    return decl, eqtime


class SolarDay:
    """The sun's day at a site on a date, by the fractional-year series.

    latitude, longitude: degrees, north and east positive; date: a
    datetime.date.  The declination and the equation of time are taken at
    the site's mean noon, UTC 12 h - longitude / 15, with 366 days in the
    fractional year of a leap year.
    """

    def __init__(self, latitude, longitude, date):
        days_in_year = 366 if calendar.isleap(date.year) else 365
        gamma = fractional_year(date.timetuple().tm_yday, 12 - longitude / 15, days_in_year)
        self.latitude = latitude
        self.declination = declination(gamma)            # radians
        self.equation_of_time = equation_of_time(gamma)  # minutes

    def day_length(self, zenith):
        """Hours from sunrise to sunset for that zenith angle (0 to 24)."""
        return 2 * sunrise_hour_angle(self.latitude, self.declination, zenith) / 15

    def sunrise_apparent(self, zenith):
        """Sunrise in local apparent solar time (the sun's transit at 12 h), hours."""
        return 12 - sunrise_hour_angle(self.latitude, self.declination, zenith) / 15

    def sunrise_mean(self, zenith):
        """Sunrise in local mean time of the site's meridian (UTC + longitude / 15), hours.

        NOAA's UTC sunrise, 720 - 4 (longitude + ha) - eqtime minutes, moved to
        the site's meridian by 4 minutes a degree of longitude.
        """
        return self.sunrise_apparent(zenith) - self.equation_of_time / 60

    def sunset_apparent(self, zenith):
        """Sunset in local apparent solar time, hours."""
        return 12 + sunrise_hour_angle(self.latitude, self.declination, zenith) / 15

    def sunset_mean(self, zenith):
        """Sunset in local mean time of the site's meridian, hours."""
        return self.sunset_apparent(zenith) - self.equation_of_time / 60
