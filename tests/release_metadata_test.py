"""The release's metadata agree with each other.

    release_metadata_test.py SOURCE_DIR PROJECT_VERSION

The version: CMake's project() (PROJECT_VERSION, the Debian package's and
the Python package's) is the one that CITATION.cff, r/DESCRIPTION,
r/inst/CITATION, the top entries of docs/news.md, r/NEWS.md and the Debian
changelog, the man pages and the version texts of README.md and docs/ name.
Only the top entry of a news page may be unreleased; then the Debian
changelog's top entry is UNRELEASED too, and once released the three carry
the date of CITATION.cff's date-released.

The licence: BSD-3-Clause in LICENSE (its text), packaging/copyright (DEP-5,
the same text), r/DESCRIPTION (R's name BSD_3_clause with R's two-line
r/LICENSE), CITATION.cff and the Python package's metadata (as setup.py
gives it to setuptools), with one year and one copyright holder.

Prints every disagreement and exits with status 1 if there is one.
"""

import re
import subprocess
import sys
from pathlib import Path

import yaml

ROOT = Path(sys.argv[1])
VERSION = sys.argv[2]
SPDX = "BSD-3-Clause"
R_LICENSE = "BSD_3_clause + file LICENSE"
CLASSIFIER = "License :: OSI Approved :: BSD License"
# A version as the files write it, and a date as CFF, R and the news pages do.
VERSION_RE = r"[0-9]+(?:\.[0-9]+)+"
DATE_RE = r"[0-9]{4}-[0-9]{2}-[0-9]{2}"

faults = []


def agree(what, found, expected):
    """Notes a fault unless found equals expected."""
    if found != expected:
        faults.append(f"{what}: {found!r}, expected {expected!r}")


def same_text(what, found, expected):
    """Notes a fault, with the first line that differs, unless the texts are equal."""
    pairs = zip(found.split("\n") + [None], expected.split("\n") + [None])
    for number, (line, wanted) in enumerate(pairs, 1):
        if line != wanted:
            faults.append(f"{what}, line {number}: {line!r}, LICENSE has {wanted!r}")
            return


def text(path):
    return (ROOT / path).read_text(encoding="utf-8")


def field(path, name):
    """The value of a 'Name: value' line of a DCF file (DESCRIPTION, r/LICENSE)."""
    match = re.search(rf"^{re.escape(name)}:[ \t]*(.*)$", text(path), re.M)
    return match.group(1).strip() if match else None


def news_entries(path, heading):
    """The (version, state) of every version heading of a news page, newest
    first; state is 'unreleased' or the release date."""
    pattern = rf"^{heading}({VERSION_RE}) \((unreleased|{DATE_RE})\)$"
    return re.findall(pattern, text(path), re.M)


def changelog_top():
    """The Debian changelog's top entry: version, distribution, date as YYYY-MM-DD."""
    head = re.match(r"quorvane \(([^)]*)\) ([A-Za-z-]+);", text("packaging/changelog"))
    stamp = re.search(r"^ -- .*?  \w{3}, (\d{2}) (\w{3}) (\d{4}) ", text("packaging/changelog"),
                      re.M)
    months = "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec".split()
    date = f"{stamp.group(3)}-{months.index(stamp.group(2)) + 1:02d}-{stamp.group(1)}"
    return head.group(1), head.group(2), date


def dep5_paragraphs():
    """packaging/copyright as a list of paragraphs, each a dict of its fields
    (a continued field's lines joined by newlines, ' .' as an empty line)."""
    paragraphs = []
    for block in re.split(r"\n\s*\n", text("packaging/copyright").strip()):
        fields, name = {}, None
        for line in block.split("\n"):
            if line.startswith((" ", "\t")):
                fields[name] += "\n" + ("" if line.strip() == "." else line[1:])
            else:
                name, _, value = line.partition(":")
                fields[name] = value.strip()
        paragraphs.append(fields)
    return paragraphs


def check_cff_shape(cff):
    """The parts of the CFF 1.2.0 schema this file uses: the required keys,
    the known top-level keys, authors as entities with a name, a date,
    keywords as distinct texts."""
    known = {"abstract", "authors", "cff-version", "commit", "contact", "date-released", "doi",
             "identifiers", "keywords", "license", "license-url", "message",
             "preferred-citation", "references", "repository", "repository-artifact",
             "repository-code", "title", "type", "url", "version"}
    entity = {"address", "alias", "city", "country", "date-end", "date-start", "email", "fax",
              "location", "name", "orcid", "post-code", "region", "tel", "website"}
    for key in ("authors", "cff-version", "message", "title"):
        if key not in cff:
            faults.append(f"CITATION.cff: no {key}")
    for key in sorted(set(cff) - known):
        faults.append(f"CITATION.cff: {key} is no key of CFF 1.2.0")
    agree("CITATION.cff cff-version", cff.get("cff-version"), "1.2.0")
    agree("CITATION.cff type", cff.get("type", "software"), "software")
    for author in cff.get("authors") or [None]:
        if not isinstance(author, dict) or not author.get("name") or set(author) - entity:
            faults.append(f"CITATION.cff: author {author!r} is no entity with a name")
    if not re.fullmatch(DATE_RE, str(cff.get("date-released"))):
        faults.append(f"CITATION.cff: date-released {cff.get('date-released')!r} is no date")
    keywords = cff.get("keywords") or []
    if not keywords or len(set(keywords)) != len(keywords) or not all(
            isinstance(k, str) and k for k in keywords):
        faults.append(f"CITATION.cff: keywords {keywords!r} are not distinct texts")
    for key in ("abstract", "message", "title"):
        if not isinstance(cff.get(key), str) or not cff.get(key):
            faults.append(f"CITATION.cff: {key} is no text")


def check_versions(cff):
    agree("CITATION.cff version", str(cff.get("version")), VERSION)
    agree("r/DESCRIPTION Version", field("r/DESCRIPTION", "Version"), VERSION)
    note = re.search(rf'note = "R package version ({VERSION_RE})"', text("r/inst/CITATION"))
    agree("r/inst/CITATION note", note and note.group(1), VERSION)
    for path in sorted((ROOT / "man").glob("*.1")):
        for found in re.findall(rf"quorvane(?:\\-[a-z]+)? ({VERSION_RE})\b", path.read_text()):
            agree(f"man/{path.name}", found, VERSION)
    # The version texts the README and the guide show: the package files'
    # names and --version's line.
    for path in [ROOT / "README.md", *sorted((ROOT / "docs").glob("*.md"))]:
        for found in re.findall(rf"quorvane_({VERSION_RE})[._]|`quorvane-[a-z]+ ({VERSION_RE})`",
                                path.read_text()):
            agree(f"{path.relative_to(ROOT)}", "".join(found), VERSION)
    setup = subprocess.run([sys.executable, "setup.py", "--version"], cwd=ROOT,
                           capture_output=True, text=True, check=True)
    agree("setup.py --version", setup.stdout.strip().splitlines()[-1], VERSION)


def check_release_state(cff):
    """The news pages' top entries name the version; only they may be
    unreleased, in step with the Debian changelog, and a release's date is
    CITATION.cff's."""
    version, distribution, changelog_date = changelog_top()
    agree("packaging/changelog top version", version, VERSION)
    agree("CITATION.cff date-released (the changelog's top date)",
          str(cff.get("date-released")), changelog_date)
    tops = []
    for path, heading in (("docs/news.md", "## "), ("r/NEWS.md", "# quorvane ")):
        entries = news_entries(path, heading)
        if not entries:
            faults.append(f"{path}: no version heading")
            continue
        agree(f"{path} top entry", entries[0][0], VERSION)
        for older, state in entries[1:]:
            if state == "unreleased":
                faults.append(f"{path}: {older} is unreleased below the top entry")
        tops.append((path, entries[0][1]))
    for path, state in tops:
        released = state != "unreleased"
        agree(f"packaging/changelog distribution beside {path}'s {state}",
              distribution != "UNRELEASED", released)
        if released:
            agree(f"{path} top date", state, changelog_date)
    cite_year = re.search(r'year = "([0-9]{4})"', text("r/inst/CITATION"))
    agree("r/inst/CITATION year", cite_year and cite_year.group(1),
          str(cff.get("date-released"))[:4])


def check_licence(cff):
    lines = text("LICENSE").split("\n")
    notice = re.fullmatch(r"Copyright \(c\) ([0-9]{4}), (.+)", lines[0])
    if not notice:
        faults.append(f"LICENSE: first line {lines[0]!r} is no copyright notice")
        return
    year, holder = notice.groups()
    terms = "\n".join(lines[1:]).strip("\n")
    # BSD-3-Clause by its text: the third clause is what BSD-2-Clause lacks.
    if "3. Neither the name of the copyright holder nor the names of its" not in terms:
        faults.append("LICENSE: not the terms of BSD-3-Clause")

    paragraphs = dep5_paragraphs()
    agree("packaging/copyright Format", paragraphs[0].get("Format"),
          "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
    files = [p for p in paragraphs if p.get("Files") == "*"]
    agree("packaging/copyright Files: * paragraphs", len(files), 1)
    if files:
        agree("packaging/copyright License of Files: *", files[0].get("License"), SPDX)
        agree("packaging/copyright Copyright", files[0].get("Copyright"), f"{year} {holder}")
    texts = [p["License"] for p in paragraphs if "Files" not in p and "License" in p]
    agree("packaging/copyright stand-alone License paragraphs", len(texts), 1)
    if texts:
        name, _, body = texts[0].partition("\n")
        agree("packaging/copyright License name", name, SPDX)
        same_text("packaging/copyright's BSD-3-Clause", body.strip("\n"), terms)

    agree("r/DESCRIPTION License", field("r/DESCRIPTION", "License"), R_LICENSE)
    agree("r/LICENSE YEAR", field("r/LICENSE", "YEAR"), year)
    agree("r/LICENSE COPYRIGHT HOLDER", field("r/LICENSE", "COPYRIGHT HOLDER"), holder)
    agree("r/LICENSE fields", len(text("r/LICENSE").strip().split("\n")), 2)

    agree("CITATION.cff license", cff.get("license"), SPDX)
    agree("CITATION.cff authors", [a.get("name") for a in cff.get("authors") or []
                                   if isinstance(a, dict)], [holder])
    conf = re.search(r'^copyright = "(.*)"$', text("docs/conf.py"), re.M)
    agree("docs/conf.py copyright", conf and conf.group(1), f"{year}, {holder}")

    setup = subprocess.run([sys.executable, "setup.py", "--license", "--classifiers"], cwd=ROOT,
                           capture_output=True, text=True, check=True)
    python = setup.stdout.strip().splitlines()
    agree("setup.py --license", python[0] if python else None, SPDX)
    if CLASSIFIER not in python:
        faults.append(f"setup.py --classifiers: no {CLASSIFIER!r}")
    agree("setup.py licence classifiers", [c for c in python if c.startswith("License ::")],
          [CLASSIFIER])


def main():
    cff = yaml.safe_load(text("CITATION.cff"))
    check_cff_shape(cff)
    check_versions(cff)
    check_release_state(cff)
    check_licence(cff)
    for fault in faults:
        print(f"release_metadata_test: {fault}", file=sys.stderr)
    print(f"release_metadata_test: version {VERSION}, licence {SPDX}: "
          f"{len(faults)} disagreement(s)")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
