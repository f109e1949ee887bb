"""What skewgen.Sampler and skewgen.KeySampler have in common, shared by threads: a
draw lets the GIL go, threads take turns, Ctrl-C stops a long draw and a wait and
leaves the sampler where it was, the child of a fork goes on from where another
thread's draw began, a signal handler cannot draw from the sampler whose draw it
interrupted, a sampler does not pickle, and the collector sees a cycle through one."""

import copy
import gc
import pickle
import sys
import threading
import weakref

import numpy as np
import pytest

import skewgen
from support import reductions, run_python

# Each type, as the Python that makes a sampler whose draw of 10^8 values takes 0.2 s
# or more: Sampler's of the longest rows, KeySampler's of Zipf's law over 10^9 keys.
SAMPLERS = {
    "Sampler": "skewgen.Sampler(skewgen.Skew(bound=10**15), 4)",
    "KeySampler": "skewgen.KeySampler(skewgen.Zipf(10**9, 0.99), 4)",
    "GrowingKeySampler": "skewgen.GrowingKeySampler(skewgen.Zipf(10**9, 0.99), 4)",
}
EACH_TYPE = pytest.mark.parametrize("make", SAMPLERS.values(), ids=SAMPLERS.keys())


def made(make):
    return eval(make, {"skewgen": skewgen})


def run_with_sampler(make, body):
    """Runs body in a child that has `sampler`, `fresh()` to make another like it, an
    array `out` of 10^8 values (-1) whose first value a fill writes within moments,
    and interrupt_once_begun(delay), which sends SIGINT `delay` seconds after a fill
    of `out` has begun; returns what the child printed."""
    return run_python(
        "import os, signal, threading, time, numpy as np, skewgen\n"
        "def fresh():\n"
        f"    return {make}\n"
        "sampler = fresh()\n"
        "out = np.full(10**8, -1, np.int64)\n"
        "def interrupt_once_begun(delay):\n"
        "    while out[0] == -1:\n"
        "        time.sleep(0.0002)\n"
        "    time.sleep(delay)\n"
        "    os.kill(os.getpid(), signal.SIGINT)\n" + body)


@EACH_TYPE
@pytest.mark.parametrize("how", ["fill", "draw"])
def test_drawing_releases_the_gil(make, how):
    sampler = made(make)
    out = np.empty(10**7, np.int64)
    draw = (lambda: sampler.fill(out)) if how == "fill" else (lambda: sampler.draw(out.size))
    state = {}

    def run():
        state["started"] = True
        draw()
        state["done"] = True

    # No thread is made to give up the GIL: from "started" on the drawing thread keeps
    # it, unless the draw lets it go, and this one runs again only once it does.
    interval = sys.getswitchinterval()
    sys.setswitchinterval(1000)
    try:
        thread = threading.Thread(target=run)
        thread.start()
        while "started" not in state:
            pass
        during = "done" not in state
        thread.join()
    finally:
        sys.setswitchinterval(interval)
    assert during, f"{how} kept the GIL until it had drawn"


@EACH_TYPE
def test_threads_sharing_a_sampler_take_turns(make):
    n = 10**6
    stream = made(make).draw(2 * n)
    shared = made(make)
    arrays = [np.empty(n, np.int64) for _ in range(2)]
    barrier = threading.Barrier(2)

    def fill(a):
        barrier.wait()
        shared.fill(a)

    threads = [threading.Thread(target=fill, args=(a,)) for a in arrays]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    # Each fill took one whole stretch of the stream, whichever went first.
    first, second = arrays if np.array_equal(arrays[0], stream[:n]) else arrays[::-1]
    assert np.array_equal(first, stream[:n]) and np.array_equal(second, stream[n:])


@EACH_TYPE
def test_ctrl_c_stops_a_long_draw_and_leaves_the_sampler_where_it_was(make):
    # A fill stopped before the end of its array, and a draw whose SIGINT comes at
    # 0.05 s stopped long before a draw of 10^8 values would end: the sampler draws
    # after each what it would have drawn had neither been made.
    said = run_with_sampler(
        make,
        "threading.Thread(target=interrupt_once_begun, args=(0,)).start()\n"
        "try:\n"
        "    sampler.fill(out)\n"
        "    print('finished')\n"
        "except KeyboardInterrupt:\n"
        "    print('interrupted', out[-1])\n"
        "print(*sampler.draw(5))\n"
        "threading.Timer(0.05, os.kill, (os.getpid(), signal.SIGINT)).start()\n"
        "start = time.monotonic()\n"
        "try:\n"
        "    sampler.draw(10**8)\n"
        "    print('finished')\n"
        "except KeyboardInterrupt:\n"
        "    print('interrupted', time.monotonic() - start < 0.5)\n"
        "print(*sampler.draw(5))\n"
        "print(*fresh().draw(10))\n")
    filled, after_fill, drawn, after_draw, stream = said.splitlines()
    assert (filled, drawn) == ("interrupted -1", "interrupted True"), said
    assert (after_fill + " " + after_draw).split() == stream.split(), said


@EACH_TYPE
def test_ctrl_c_stops_a_wait_for_a_sampler_another_thread_draws_from(make):
    said = run_with_sampler(
        make,
        "thread = threading.Thread(target=sampler.fill, args=(out,))\n"
        "thread.start()\n"
        "threading.Thread(target=interrupt_once_begun, args=(0.02,)).start()\n"
        "while out[0] == -1:\n"
        "    time.sleep(0.0002)\n"
        "try:\n"
        "    sampler.draw(3)\n"
        "except KeyboardInterrupt:\n"
        "    print('interrupted', out[-1])\n"
        "thread.join()\n"
        "print(out[-1] != -1)\n")
    assert said.split() == ["interrupted", "-1", "True"], said


@EACH_TYPE
def test_a_child_of_fork_draws_from_where_another_threads_draw_began(make):
    # The child of a fork made a tenth of the way into another thread's fill finds the
    # sampler free, and not half-drawn: it goes on from the stream's start, where that
    # fill began. Bounded: the parent kills a child that does not answer in time.
    said = run_with_sampler(
        make,
        "thread = threading.Thread(target=sampler.fill, args=(out,))\n"
        "thread.start()\n"
        "while out[10**7] == -1:\n"
        "    time.sleep(0.001)\n"
        "read, write = os.pipe()\n"
        "pid = os.fork()\n"
        "if pid == 0:\n"
        "    os.write(write, ' '.join(map(str, sampler.draw(3))).encode())\n"
        "    os._exit(0)\n"
        "os.close(write)\n"
        "deadline = time.monotonic() + 30\n"
        "while os.waitpid(pid, os.WNOHANG) == (0, 0):\n"
        "    if time.monotonic() > deadline:\n"
        "        os.kill(pid, signal.SIGKILL)\n"
        "        os.waitpid(pid, 0)\n"
        "        break\n"
        "    time.sleep(0.01)\n"
        "print(os.read(read, 200).decode() or 'no answer')\n"
        "thread.join()\n"
        "print(*fresh().draw(3))\n")
    child, stream = said.splitlines()
    assert child == stream, said


@EACH_TYPE
def test_a_signal_handler_cannot_draw_from_the_sampler_whose_draw_it_interrupted(make):
    # Its draw could never begin: it is refused, and the fill goes on. The alarm ends
    # a child that waits for ever.
    said = run_with_sampler(
        make,
        "signal.alarm(30)\n"
        "def handler(number, frame):\n"
        "    try:\n"
        "        sampler.draw(3)\n"
        "        print('drew')\n"
        "    except RuntimeError as e:\n"
        "        print('refused:', e)\n"
        "signal.signal(signal.SIGINT, handler)\n"
        "threading.Thread(target=interrupt_once_begun, args=(0,)).start()\n"
        "sampler.fill(out)\n"
        "tail = out[-5:].copy()\n"
        "other = fresh()\n"
        "other.fill(out)\n"
        "print(np.array_equal(tail, out[-5:]), *(sampler.draw(3) == other.draw(3)))\n")
    refused, whole = said.splitlines()
    assert refused.startswith("refused: the sampler is drawing in this thread"), said
    assert whole.split() == ["True"] * 4, said


@EACH_TYPE
@pytest.mark.parametrize("protocol", range(pickle.HIGHEST_PROTOCOL + 1))
def test_a_sampler_does_not_pickle(make, protocol):
    # Protocols 0 and 1 would reach object.__new__, which cannot make one.
    sampler = made(make)
    with pytest.raises(TypeError, match="cannot pickle"):
        pickle.dumps(sampler, protocol)
    with pytest.raises(TypeError):
        sampler.__reduce_ex__(protocol)
    with pytest.raises(TypeError):
        copy.copy(sampler)


@pytest.mark.parametrize("make", [*SAMPLERS.values(), "skewgen.Sampler.__new__(skewgen.Sampler)",
                                  "skewgen.KeySampler.__new__(skewgen.KeySampler)",
                                  "skewgen.GrowingKeySampler.__new__(skewgen.GrowingKeySampler)"])
def test_a_sampler_refuses_every_reduction_called_directly(make):
    assert set(reductions(make).values()) == {"TypeError"}


@pytest.mark.parametrize("base, make_source, sampler_type", [
    (skewgen.Skew, lambda holder: holder(bound=100), skewgen.Sampler),
    (skewgen.Zipf, lambda holder: holder(1000, 1.0), skewgen.KeySampler),
    (skewgen.Zipf, lambda holder: holder(1000, 1.0), skewgen.GrowingKeySampler),
    (skewgen.Histogram, lambda holder: holder({1: 2.0}), skewgen.KeySampler),
], ids=["Sampler", "KeySampler", "GrowingKeySampler", "KeySampler of a histogram"])
def test_a_cycle_through_a_sampler_is_collected(base, make_source, sampler_type):
    class Holder(base):
        pass

    source = make_source(Holder)
    source.sampler_of_it = sampler_type(source, 1)
    alive = [weakref.ref(source), weakref.ref(source.sampler_of_it)]
    del source
    gc.collect()
    assert [ref() for ref in alive] == [None, None]
    # One that only __new__ made takes part too.
    empty = sampler_type.__new__(sampler_type)
    gc.collect()
    assert gc.is_tracked(empty)
