"""The gallery's code blocks, taken from its pages and run as written.

    blocks.py [--languages sh,python,r] [--pictures OUT_DIR] DATA_DIR WORK_DIR PAGE.md...

Every fenced block whose language is `sh`, `python` or `r` on a gallery
page is a complete program: they run in the order of the page, each page
in a folder of its own (WORK_DIR/PAGE, made empty first) that holds a copy
of the files of DATA_DIR (examples/data/), as the pages say.  `sh` blocks
run with `bash -euo pipefail`, `python` blocks with /usr/bin/python3 and
`r` blocks with Rscript; the commands and packages are those the caller's
PATH, PYTHONPATH and R_LIBS find.  Other blocks (`text`, `console`) are
shown and not run.  A block that ends with a status other than 0 stops the
run with its output shown.

With --languages only the blocks of those languages run (the guide's build
runs `sh` and `python`, which make the pictures); with --pictures every
PNG a page's blocks leave is copied to OUT_DIR/PAGE/, keeping its path
within the page's folder, where the page shows it.

The test (tests/gallery_test.py) and the guide's build (docs/CMakeLists.txt)
both read the blocks through `page_blocks`, so what runs is what the pages
show.
"""

import argparse
import re
import shutil
import subprocess
import sys
from pathlib import Path

RUNNERS = {
    "sh": ["bash", "-euo", "pipefail"],
    "python": ["/usr/bin/python3"],
    "r": ["Rscript", "--vanilla"],
}
EXTENSIONS = {"sh": ".sh", "python": ".py", "r": ".R"}
FENCE = re.compile(r"^```([A-Za-z]*)[ \t]*\n(.*?)^```[ \t]*$", re.S | re.M)


def page_blocks(text):
    """The runnable blocks of a page, in its order: (language, code)."""
    return [(language, code) for language, code in FENCE.findall(text) if language in RUNNERS]


def prepare(data_dir, folder):
    """An empty FOLDER holding a copy of DATA_DIR's files."""
    if folder.exists():
        shutil.rmtree(folder)
    folder.mkdir(parents=True)
    for path in sorted(Path(data_dir).iterdir()):
        if path.is_file() and path.name != "README.md" and not path.name.startswith("."):
            shutil.copyfile(path, folder / path.name)


def run_page(page, data_dir, work_dir, languages=tuple(RUNNERS), timeout=900):
    """Runs PAGE's blocks of LANGUAGES in WORK_DIR/<page stem>; returns that
    folder.  Raises RuntimeError naming the block that failed."""
    page = Path(page)
    folder = Path(work_dir) / page.stem
    prepare(data_dir, folder)
    blocks = page_blocks(page.read_text(encoding="utf-8"))
    if not blocks:
        raise RuntimeError(f"{page.name}: no runnable block")
    for number, (language, code) in enumerate(blocks, 1):
        if language not in languages:
            continue
        script = folder.parent / f".{page.stem}-block{number}{EXTENSIONS[language]}"
        script.write_text(code, encoding="utf-8")
        done = subprocess.run(RUNNERS[language] + [str(script)], cwd=folder,
                              capture_output=True, text=True, timeout=timeout)
        script.unlink()
        if done.returncode != 0:
            raise RuntimeError(f"{page.name}: block {number} ({language}) ended with status "
                               f"{done.returncode}:\n{code}\n-- stdout:\n{done.stdout[-4000:]}"
                               f"\n-- stderr:\n{done.stderr[-4000:]}")
    return folder


def copy_pictures(folder, out_dir):
    """Copies every PNG under FOLDER to OUT_DIR/<folder name>/, keeping its path."""
    target = Path(out_dir) / folder.name
    for picture in sorted(folder.rglob("*.png")):
        destination = target / picture.relative_to(folder)
        destination.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(picture, destination)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--languages", default=",".join(RUNNERS))
    parser.add_argument("--pictures")
    parser.add_argument("data_dir")
    parser.add_argument("work_dir")
    parser.add_argument("pages", nargs="+")
    args = parser.parse_args()
    languages = tuple(args.languages.split(","))
    for page in args.pages:
        try:
            folder = run_page(page, args.data_dir, args.work_dir, languages)
        except RuntimeError as error:
            sys.exit(f"blocks.py: {error}")
        if args.pictures:
            copy_pictures(folder, args.pictures)


if __name__ == "__main__":
    main()
