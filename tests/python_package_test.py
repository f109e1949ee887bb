#!/usr/bin/env python3
"""The Python module as a Python package, offline: `pip install .` of the source tree
into a virtual environment, and a wheel made by `python3 -m build --wheel` installed
into a fresh one. Each environment sees the system's packages (numpy, and pybind11 and
setuptools for the build, which runs without an isolated environment of its own, as
no package index is reached); the module is imported from the environment, and the
Python page's example and the consumer's known answer run there.

Usage: python_package_test.py SOURCE_DIR

Each build works in a copy of the source tree, without its build trees, so that
nothing is written into the tree itself. Exits 0 when all passed, 1 when any step
failed, and 77 (a skip, to CTest) where python3-venv or python3-build is missing.
"""

import contextlib
import importlib.util
import os
import pathlib
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIPPED = 77
# All the steps, two CMake builds of the module among them: within CTest's timeout for
# the test, so that this script, not CTest, ends a step that hangs, with its children.
TOTAL_SECONDS = 900
TAIL_BYTES = 16 << 10  # of a step's log, for a message

DEADLINE = time.monotonic() + TOTAL_SECONDS
SOURCE = pathlib.Path(sys.argv[1]).resolve() if len(sys.argv) == 2 else None


class Failed(Exception):
    pass


def missing_packages():
    """The Debian packages that this test needs and that are missing, with why."""
    missing = []
    # Debian's python3 has venv without ensurepip, which python3-venv adds.
    for module, package in (("ensurepip", "python3-venv"), ("build", "python3-build"),
                            ("setuptools", "python3-setuptools"), ("wheel", "python3-wheel"),
                            ("pybind11", "python3-pybind11"), ("numpy", "python3-numpy")):
        if importlib.util.find_spec(module) is None:
            missing.append(package)
    if shutil.which("cmake") is None:
        missing.append("cmake")
    return missing


def environment():
    """This process's environment, less what would point pip or Python elsewhere: no
    configuration of pip's, no index, no cache of pip's written into the user's home,
    and no PYTHONPATH to the build tree's module."""
    env = {k: v for k, v in os.environ.items()
           if not k.startswith("PIP_") and k not in ("PYTHONPATH", "PYTHONHOME")}
    env.update(PIP_CONFIG_FILE=os.devnull, PIP_NO_INDEX="1", PIP_NO_INPUT="1",
               PIP_NO_CACHE_DIR="1", PIP_DISABLE_PIP_VERSION_CHECK="1",
               PYTHONDONTWRITEBYTECODE="1")
    return env


def run(what, argv, log, cwd, output=None):
    """Runs argv in cwd, its output appended to log, or its standard output to the file
    output; raises Failed with the log's tail where it fails or runs past the test's
    time. Its process group ends with it."""
    with open(log, "ab") as out, open(output or os.devnull, "wb") as printed:
        out.write(f"\n== {what}: {' '.join(map(str, argv))}\n".encode())
        out.flush()
        proc = subprocess.Popen(list(map(str, argv)), cwd=cwd, env=environment(),
                                stdin=subprocess.DEVNULL, stdout=printed if output else out,
                                stderr=out, start_new_session=True)
        try:
            status = proc.wait(timeout=max(0, DEADLINE - time.monotonic()))
        except subprocess.TimeoutExpired:
            status = f"no end within the test's {TOTAL_SECONDS} s"
        finally:
            with contextlib.suppress(ProcessLookupError):
                os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
    if status != 0:
        with open(log, "rb") as f:
            f.seek(max(0, os.path.getsize(log) - TAIL_BYTES))
            tail = f.read().decode(errors="replace")
        raise Failed(f"{what} failed ({status}); the end of its log:\n{tail}")


def printed_by(python, script, log, cwd):
    """What the script prints, run by python in cwd."""
    output = pathlib.Path(cwd) / "printed"
    run(f"{python} {script}", [python, script], log, cwd, output)
    return output.read_text()


def copy_of_source(into):
    """A copy of the source tree in `into`, without build trees or git's own data."""
    def ignored(directory, names):
        if pathlib.Path(directory).resolve() != SOURCE:
            return [n for n in names if n == "__pycache__"]
        return [n for n in names
                if n in (".git", "dist", "build") or n.startswith("build-") or
                n.endswith(".egg-info")]
    shutil.copytree(SOURCE, into, ignore=ignored, symlinks=True)
    return into


def page_example(name):
    """The Python page's example `name`, and what the page says it prints."""
    page = (SOURCE / "doc" / "python.md").read_text()
    found = re.search(r"<!-- example " + re.escape(name) + r"\n.*?-->\n```python\n(.*?)```\n"
                      r"\s*prints\s*```\n(.*?)```", page, re.S)
    if not found:
        raise Failed(f"doc/python.md has no example {name} with what it prints")
    return found.group(1), found.group(2)


def check_environment(venv, log, work):
    """The module imported from venv's own packages, with its stubs, runs the examples."""
    python = venv / "bin" / "python"
    where = write(work / "where.py", "import skewgen\nprint(skewgen.__file__)\n")
    found = printed_by(python, where, log, work).strip()
    site = pathlib.Path(found).parent
    if venv.resolve() not in site.resolve().parents:
        raise Failed(f"{venv} imports skewgen from {found}, not from its own packages")
    for stub in ("skewgen.pyi", "skewgen-stubs/__init__.pyi", "skewgen-stubs/py.typed"):
        if not (site / stub).is_file():
            raise Failed(f"{venv} has no {stub} beside the module")
    code, prints = page_example("python-api")
    said = printed_by(python, write(work / "api.py", code), log, work)
    if said != prints:
        raise Failed(f"the Python page's example printed\n{said}\nnot\n{prints}")
    consumer = SOURCE / "tests" / "consumer"
    said = printed_by(python, consumer / "consumer.py", log, work)
    expected = (consumer / "expected_output").read_text()
    if said != expected:
        raise Failed(f"the consumer printed\n{said}\nnot\n{expected}")


def write(path, text):
    path.write_text(text)
    return path


def main():
    if SOURCE is None:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    missing = missing_packages()
    if missing:
        print(f"not testing the Python package: {' '.join(missing)} missing "
              f"(apt-get install {' '.join(missing)})")
        return SKIPPED
    with tempfile.TemporaryDirectory(prefix="skewgen-package-") as tmp:
        work = pathlib.Path(tmp)
        log = work / "log"
        try:
            # pip install . into an environment of its own.
            tree = copy_of_source(work / "pip-source")
            installed = work / "pip-venv"
            run("venv", [sys.executable, "-m", "venv", "--system-site-packages", installed],
                log, work)
            run("pip install .", [installed / "bin" / "python", "-m", "pip", "install",
                                  "--no-build-isolation", "--no-index", "."], log, tree)
            check_environment(installed, log, work)

            # A wheel, installed into a fresh environment.
            tree = copy_of_source(work / "wheel-source")
            dist = work / "dist"
            run("python3 -m build --wheel", [sys.executable, "-m", "build", "--wheel",
                                             "--no-isolation", "--outdir", dist, "."], log, tree)
            wheels = list(dist.glob("skewgen-*.whl"))
            if len(wheels) != 1:
                raise Failed(f"the build made {[w.name for w in wheels]}, not one wheel")
            fresh = work / "wheel-venv"
            run("venv", [sys.executable, "-m", "venv", "--system-site-packages", fresh], log,
                work)
            run("pip install the wheel", [fresh / "bin" / "python", "-m", "pip", "install",
                                          "--no-index", wheels[0]], log, work)
            check_environment(fresh, log, work)
        except Failed as failure:
            print(failure)
            return 1
    print("pip install . and the wheel both install a module that runs the examples")
    return 0


if __name__ == "__main__":
    sys.exit(main())
