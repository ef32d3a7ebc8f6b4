"""The bundled example (examples/heptane-droplet: a 100 um n-heptane droplet
igniting in hot air, 41 species, 30 points) run with both settings of the
`jacobian` key must tell the same story, and with one and four threads the
same profiles with either setting (two threads one thread's bytes, and a run
on four threads the same bytes each time); an unknown setting is refused with
both names.
"""
import pathlib
import shutil

import numpy as np
import pytest
from program_runs import REPO, read_blocks, run_program
from psiflame_tools import analysis, reader

EXAMPLE = REPO / "examples" / "heptane-droplet"


def example_keys(**changes):
    keys = {}
    for line in (EXAMPLE / "input.dat").read_text().splitlines():
        if line.strip() and not line.startswith("#"):
            key, value = line.split("=", 1)
            keys[key.strip()] = value.strip()
    keys.update({k: str(v) for k, v in changes.items()})
    return keys


def run_example(workdir, **changes):
    workdir = pathlib.Path(workdir)
    workdir.mkdir(parents=True, exist_ok=True)
    for name in ("initialCondition.dat", "heptane-skeletal.yaml"):
        shutil.copy(EXAMPLE / name, workdir / name)
    run = run_program("psiflame", example_keys(**changes), workdir, timeout=600)
    assert run.status == 0, run.stderr[-2000:]
    return run


@pytest.fixture(scope="module")
def both_settings(tmp_path_factory):
    base = tmp_path_factory.mktemp("jacobian")
    return {kind: run_example(base / kind, jacobian=kind) for kind in ("analytic", "finiteDifference")}


def summary(run):
    return analysis.summarize(reader.read_output(run.dir), analysis.run_settings(run.dir))


def radius_at(run, t):
    table = reader.read_output(run.dir)
    radii = [analysis.droplet_radius(b) for b in table.blocks]
    return float(np.interp(t, table.times, radii))


def test_both_jacobians_give_the_same_ignition_radius_and_peak(both_settings):
    a, fd = (both_settings[k] for k in ("analytic", "finiteDifference"))
    sa, sfd = summary(a), summary(fd)
    assert sa["ignition_time_s"] is not None and sfd["ignition_time_s"] is not None
    # Both runs integrate the same equations to the same tolerances; the
    # Jacobian changes only the Newton path, so the step sequences and the
    # times of the saved blocks differ slightly: 0.5% of the ignition time.
    assert sa["ignition_time_s"] == pytest.approx(sfd["ignition_time_s"], rel=5e-3)
    # Blocks are saved every 20 steps at different times in the two runs:
    # the radius is compared at the last time both reached, interpolated
    # between blocks (r^2 falls linearly there, so the interpolation error
    # is far below the 0.1% asked).
    t = min(sa["final_time_s"], sfd["final_time_s"])
    assert radius_at(a, t) == pytest.approx(radius_at(fd, t), rel=1e-3)
    # The burning droplet's flame: its peak temperature within 5 K.
    peaks = [max(analysis.peak_temperature(b) for b in reader.read_output(r.dir).blocks)
             for r in (a, fd)]
    assert abs(peaks[0] - peaks[1]) < 5.0


def newton_statistics(run):
    line = run.lines("Run statistics:")[-1]
    return {k: int(v) for k, v in (part.split("=") for part in line.split(":", 1)[1].split())}


def test_the_analytic_jacobian_costs_no_more_newton_iterations(both_settings):
    a, fd = (newton_statistics(both_settings[k]) for k in ("analytic", "finiteDifference"))
    # Frozen transport coefficients make the Jacobian approximate; they must
    # not cost more than 10% extra iterations or failures over the quotients.
    assert a["newtonIterations"] <= 1.1 * fd["newtonIterations"]
    assert a["convergenceFailures"] <= 1.1 * fd["convergenceFailures"] + 5


@pytest.mark.parametrize("kind", ["analytic", "finiteDifference"])
def test_one_and_four_threads_give_the_same_profiles(tmp_path, kind):
    # Until the droplet heats up and the mixture starts to react: about 300 steps.
    runs = [run_example(tmp_path / f"t{n}", nThreads=n, jacobian=kind, finalTime=1e-3)
            for n in (1, 4)]
    one, four = (read_blocks(r.file("output.dat"))[1] for r in runs)
    assert len(one) == len(four)
    # The threads evaluate each point and face with the same code on the
    # same state, and the integrator's vector sums run on one thread at this
    # length; on four threads the block LU cuts the grid into four parts, a
    # reordered elimination with its own round-off. The profiles are printed
    # with seven significant digits: round-off may flip the last one, 1e-6
    # relative.
    for b1, b4 in zip(one, four):
        a1, a4 = np.array(b1), np.array(b4)
        assert a1.shape == a4.shape
        np.testing.assert_allclose(a4, a1, rtol=1e-6, atol=1e-12)


def test_runs_repeat_themselves_and_two_threads_give_one_threads_bytes(tmp_path):
    # Nothing a run computes depends on which thread finishes first: the
    # points and faces write their own outputs, the block LU's parts and the
    # vector sums add in a fixed order, and two threads run the block LU's
    # two ends with the operations of one. On 120 points a norm summed in
    # another order shows in the profiles within 2 ms (vector sums that
    # added their threads' shares as they arrived did).
    runs = {name: run_example(tmp_path / name, nThreads=n, basePts=120, finalTime=2e-3)
            for name, n in (("one", 1), ("two", 2), ("four", 4), ("four again", 4))}
    profiles = {name: run.file("output.dat").read_bytes() for name, run in runs.items()}
    assert profiles["two"] == profiles["one"]
    assert profiles["four again"] == profiles["four"]


def test_an_unknown_jacobian_setting_is_refused_with_both_names(tmp_path):
    run = run_program("psiflame", example_keys(jacobian="exact"), tmp_path)
    assert run.status != 0
    assert "jacobian must be analytic or finiteDifference, not exact!" in run.stdout
