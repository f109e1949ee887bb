"""Child processes for the Python module's tests, bounded in time, memory and output,
that die with the test."""

import ctypes
import os
import resource
import signal
import subprocess
import sys

CHILD_SECONDS = 120
# Room for the interpreter, numpy and an array of 10^8 values (763 MiB), not for a
# second such array.
CHILD_ADDRESS_SPACE = 3 << 30
PR_SET_PDEATHSIG = 1


def _in_child():
    # Killed should this test's process die first, and bounded in address space, so
    # that an allocation too large fails there instead of swamping the machine.
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)
    resource.setrlimit(resource.RLIMIT_AS, (CHILD_ADDRESS_SPACE, CHILD_ADDRESS_SPACE))


def run_child(argv, limit, env=None, status=0):
    """Runs argv; returns its standard output (with its errors) as text, failing the test
    if the child exits other than with status or writes more than limit bytes."""
    proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, preexec_fn=_in_child)
    try:
        output = proc.stdout.read(limit + 1)
        exited = proc.wait(timeout=CHILD_SECONDS)
    finally:
        proc.kill()
        proc.wait()
        proc.stdout.close()
    text = output.decode(errors="replace")
    assert len(output) <= limit, f"{argv[0]} wrote more than {limit} bytes:\n{text[:2000]}"
    assert exited == status, f"{argv[0]} exited with status {exited}:\n{text}"
    return text


def run_python(code, *args):
    """Runs code in a child of this interpreter, with this test's PYTHONPATH and one
    thread for numpy's own pools; returns what it printed, at most a traceback's worth."""
    env = dict(os.environ, OPENBLAS_NUM_THREADS="1", OMP_NUM_THREADS="1")
    return run_child([sys.executable, "-c", code, *map(str, args)], 64 << 10, env)


def reductions(make):
    """How the object that the expression make gives answers each way there is to reduce
    it for pickle, called directly, in a child (a crash there fails the test): a dict of
    each call to "same" where it returns what obj.__reduce_ex__(2) does, or to the name
    of the exception it raises."""
    said = run_python(
        "import copyreg, pickle, skewgen\n"
        f"obj = {make}\n"
        "def outcome(call):\n"
        "    try:\n"
        "        reduced = call()\n"
        "    except Exception as e:\n"
        "        return type(e).__name__\n"
        "    return 'same' if reduced == obj.__reduce_ex__(2) else repr(reduced)\n"
        "calls = {'obj.__reduce__()': lambda: obj.__reduce__(),\n"
        "         'object.__reduce__(obj)': lambda: object.__reduce__(obj),\n"
        "         'copyreg._reduce_ex(obj, 1)': lambda: copyreg._reduce_ex(obj, 1),\n"
        "         'pybind11_object()': lambda: type(obj).__mro__[-2]()}\n"
        "for protocol in range(pickle.HIGHEST_PROTOCOL + 1):\n"
        "    calls[f'object.__reduce_ex__(obj, {protocol})'] = (\n"
        "        lambda protocol=protocol: object.__reduce_ex__(obj, protocol))\n"
        "for name, call in calls.items():\n"
        "    print(name, outcome(call), sep='\\t')\n")
    return dict(line.split("\t") for line in said.splitlines())
