"""A data set drawn in partitions on a Dask cluster of worker processes: one sampler a
partition, the partition's number as its stream, and the value counts combined."""

import os

import numpy as np
import pytest

import skewgen

distributed = pytest.importorskip("distributed", reason="Debian's python3-distributed is "
                                  "not installed")
dd = pytest.importorskip("dask.dataframe", reason="Debian's python3-dask is not installed")
pd = pytest.importorskip("pandas", reason="Debian's python3-pandas is not installed")

PARTITIONS = 12
SIZE = 200_000
SECONDS = 120  # for the cluster to start, and for each computation


def partition(number, seed, bound):
    sampler = skewgen.Sampler(skewgen.Skew(bound=bound), seed=seed, stream=number)
    return pd.DataFrame({"key": sampler.draw(SIZE)})


def value_counts(client, seed, bound=20):
    keys = dd.from_map(partition, range(PARTITIONS), seed=seed, bound=bound,
                       meta=pd.DataFrame({"key": pd.Series(dtype=np.int64)}))
    counts = client.compute(keys["key"].value_counts()).result(timeout=SECONDS)
    return counts.sort_index()


@pytest.fixture(scope="module")
def client():
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                       dashboard_address=None, timeout=SECONDS)
    try:
        with distributed.Client(cluster, timeout=SECONDS) as client:
            yield client
    finally:
        cluster.close(timeout=SECONDS)


def test_partitions_drawn_on_workers(client):
    counts = value_counts(client, seed=42)
    # Each partition on a worker, in another process: the same values as drawn here.
    local = np.concatenate([partition(n, 42, 20)["key"].to_numpy() for n in range(PARTITIONS)])
    values, expected = np.unique(local, return_counts=True)
    assert counts.index.tolist() == values.tolist()
    assert counts.tolist() == expected.tolist()
    assert counts.sum() == PARTITIONS * SIZE
    # Two workers, each a process of its own.
    assert len(set(client.run(os.getpid).values()) - {os.getpid()}) == 2

    # The same seed, the same counts; another, others.
    assert value_counts(client, seed=42).equals(counts)
    assert not value_counts(client, seed=43).equals(counts)

