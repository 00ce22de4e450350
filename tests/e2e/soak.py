"""The kill soak: CRV.exe downloading three torrents from local seeders is
killed at random moments (also during the ten-second resume-data save, during
an add and during a removal) and started again, cycle after cycle. After every
kill every ".torrent", ".state" and ".fastresume" of the data folder parses and
no torrent is lost; at the end every file equals its original.

Used by tests/e2e/test_kill_soak.py (three cycles) and bench/soak.sh (twenty):

    python3 tests/e2e/soak.py --crv=build/CRV.exe --probe=build/tests/crvprobe.exe [--cycles=20]
        [--size=MiB] [--rate=KiB/s] [--seed=N]

It prints one line per cycle and, at the end, the refetch figure of each
torrent: the bytes its seeder sent divided by the file's size.
"""
import argparse
import os
import pathlib
import random
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))

from conftest import JOB_MANAGER_CLASS, make_wine  # noqa: E402
from peers import Swarm, bdecode, bencode, crv_state, tree_bytes, wait_for  # noqa: E402

MOMENTS = ("random", "resume-data save", "add", "removal")


def parses_whole(data):
    """True when `data` is one bencoded value and nothing after it."""
    try:
        _, end = bdecode(data)
        return end == len(data)
    except (ValueError, IndexError):
        return False


class Soak:
    def __init__(self, wine, swarm, size, rate, rng, say=print):
        self.wine = wine
        self.swarm = swarm
        self.size = size
        self.rng = rng
        self.say = say
        self.save = wine.prefix / "drive_c" / "downloads"
        self.save.mkdir(parents=True, exist_ok=True)
        self.torrents, self.seeders, self.folders = [], [], {}
        for _ in range(3):
            torrent = swarm.make_torrent(size=size)
            self.seeders.append(swarm.lt_seed(torrent.path.read_bytes(), [torrent.content.read_bytes()],
                                              upload_limit=rate))
            self.torrents.append(torrent)
        self.extra = None      # the small torrent of the last add or removal
        self.added = []        # the small torrents added to stay
        self.process = None
        self.problems = []

    # Files of the data folder.
    def save_folder(self, torrent):
        """A save folder of its own for each torrent (all their files have one name)."""
        if torrent.hash_text not in self.folders:
            self.folders[torrent.hash_text] = "t%d" % (len(self.folders) + 1)
        return self.save / self.folders[torrent.hash_text]

    def place(self, torrent, **state_fields):
        """The torrent's ".state" first, then its ".torrent": no files dialog, even after a kill between."""
        folder = self.wine.data_folder
        folder.mkdir(parents=True, exist_ok=True)
        self.save_folder(torrent).mkdir(exist_ok=True)
        state = bdecode(crv_state("C:\\downloads\\" + self.folders[torrent.hash_text]))[0]
        state.update({k.encode(): v for k, v in state_fields.items()})
        (folder / (torrent.hash_text + ".state")).write_bytes(bencode(state))
        shutil.copyfile(torrent.path, folder / (torrent.hash_text + ".torrent"))

    def check_data_folder(self, cycle):
        folder = self.wine.data_folder
        for path in sorted(folder.iterdir()):
            if path.suffix in (".torrent", ".state", ".fastresume") and not parses_whole(path.read_bytes()):
                self.problems.append("cycle %d: %s does not parse" % (cycle, path.name))
        for torrent in self.torrents + self.added:
            for extension in (".torrent", ".state"):
                if not (folder / (torrent.hash_text + extension)).exists():
                    self.problems.append("cycle %d: %s%s lost" % (cycle, torrent.hash_text, extension))
        if self.extra is not None:
            # Added or being removed when killed: whole, or gone with its state.
            names = {p.name for p in folder.glob(self.extra.hash_text + ".*")}
            if (self.extra.hash_text + ".torrent") in names and (self.extra.hash_text + ".state") not in names:
                self.problems.append("cycle %d: the extra torrent is left without its .state" % cycle)
        return sum(1 for _ in folder.glob("*.crvtmp"))

    # The client.
    def start(self):
        self.process = self.wine.start()

    def kill(self):
        os.kill(self.process.pid, signal.SIGKILL)
        self.process.wait(timeout=30)
        wait_for(lambda: self.wine.probe_run("wait-gone", JOB_MANAGER_CLASS, "1000")[0] == 0, timeout=60)

    def downloaded(self):
        """The download counters of the three torrents' resume data."""
        total = 0
        for torrent in self.torrents:
            path = self.wine.data_folder / (torrent.hash_text + ".fastresume")
            if path.exists() and parses_whole(path.read_bytes()):
                total += bdecode(path.read_bytes())[0].get(b"total_downloaded", 0)
        return total

    def done(self):
        try:
            return all(tree_bytes(self.save_folder(t) / t.name) == tree_bytes(t.content) for t in self.torrents)
        except OSError:
            return False

    def wait_running(self):
        return self.wine.wait_window(JOB_MANAGER_CLASS, 120000)

    def new_extra(self, **state_fields):
        torrent = self.swarm.make_torrent(size=200000)
        self.swarm.lt_seed(torrent.path.read_bytes(), [torrent.content.read_bytes()])
        self.extra = torrent
        self.place(torrent, **state_fields)
        return torrent

    def resume_stamps(self):
        """The ".fastresume" files and their temporary files, with their times."""
        stamps = {}
        for pattern in ("*.fastresume", "*.fastresume.crvtmp"):
            for path in self.wine.data_folder.glob(pattern):
                try:
                    stamps[path.name] = path.stat().st_mtime_ns
                except OSError:
                    pass  # replaced meanwhile
        return stamps

    def wait_resume_round(self, timeout):
        """Until a ".fastresume" or its temporary file is written: inside a
        ten-second round. (A temporary file a kill left behind counts only
        when it is written again.)"""
        first = self.resume_stamps()
        return wait_for(lambda: self.resume_stamps() != first, timeout, step=0.01)

    def wait_moment(self, moment):
        """Returns when the moment to kill has come (or its bound has passed)."""
        # The torrents run first (checked, downloading, a round saved): a kill
        # during every start's check would soak nothing.
        self.wait_resume_round(90)
        if moment == "random":
            time.sleep(self.rng.uniform(0.0, 10.0))
        elif moment == "resume-data save":
            self.wait_resume_round(30)
            time.sleep(self.rng.uniform(0.0, 0.05))
        elif moment == "add":
            self.added.append(self.new_extra())
            time.sleep(self.rng.uniform(0.0, 2.0))
        elif moment == "removal":
            # Removed by its seeding policy as soon as it is complete.
            extra = self.new_extra(seeding_option=2, time=0, remove_when_done=1)
            path = self.save_folder(extra) / extra.name
            wait_for(lambda: path.exists() and path.read_bytes() == extra.content.read_bytes(), timeout=60, step=0.05)
            time.sleep(self.rng.uniform(0.0, 1.5))

    def run(self, cycles):
        """`cycles` kills: the four kinds of moment once each, then at random."""
        moments = [MOMENTS[i] if i < len(MOMENTS) else self.rng.choice(MOMENTS) for i in range(cycles)]
        return self.run_moments(moments)

    def run_moments(self, moments):
        for torrent in self.torrents:
            self.place(torrent)
        self.start()
        assert self.wait_running(), "CRV.exe did not start"
        temps = 0
        for cycle, moment in enumerate(moments, 1):
            self.wait_moment(moment)
            self.kill()
            temps += self.check_data_folder(cycle)
            self.say("cycle %d: killed at %s, %d of %d bytes in the resume data" %
                     (cycle, moment, self.downloaded(), 3 * self.size))
            self.start()
            if not self.wait_running():
                # What it shows instead (a box, a files dialog) and what it found.
                shot = pathlib.Path(self.swarm.folder).parent / ("crv-soak-cycle%d.png" % cycle)
                subprocess.run(["import", "-window", "root", str(shot)], capture_output=True, timeout=60)
                self.problems.append("cycle %d: CRV.exe did not start again (screen: %s; data folder: %s)" %
                                     (cycle, shot, sorted(p.name for p in self.wine.data_folder.iterdir())))
                break
        finished = wait_for(self.done, timeout=600, step=0.5)
        if not finished:
            self.problems.append("the downloads did not complete after the last start")
        self.wine.quit_client()
        try:
            self.process.wait(timeout=120)
        except Exception:  # noqa: BLE001 - reported below, the process is killed with the prefix
            self.problems.append("CRV.exe did not end after the last run")
        # The last start removed what the kills left half-written; the clean end leaves none.
        left = sorted(str(p.relative_to(self.wine.data_folder)) for p in self.wine.data_folder.rglob("*.crvtmp"))
        if left:
            self.problems.append("temporary files left after the last start and a clean end: %s" % left)
        refetch = [seeder.sent() / self.size for seeder in self.seeders]
        self.say("refetch (bytes the seeder sent / file size): " + ", ".join("%.2f" % r for r in refetch))
        self.say("temporary files left by kills: %d" % temps)
        return refetch


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--crv", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--cycles", type=int, default=20)
    parser.add_argument("--size", type=int, default=16, help="MiB per torrent")
    parser.add_argument("--rate", type=int, default=512, help="KiB/s per seeder")
    parser.add_argument("--seed", type=int, default=None)
    args = parser.parse_args()
    seed = args.seed if args.seed is not None else random.randrange(1 << 30)
    print("seed %d, %d cycles, 3 torrents of %d MiB at %d KiB/s each" % (seed, args.cycles, args.size, args.rate))
    wine = make_wine(args.crv, args.probe)
    swarm = Swarm(pathlib.Path(wine.prefix).parent / (pathlib.Path(wine.prefix).name + ".peers"))
    swarm.folder.mkdir()
    try:
        soak = Soak(wine, swarm, args.size << 20, args.rate << 10, random.Random(seed), say=lambda t: print(t, flush=True))
        soak.run(args.cycles)
    finally:
        wine.close()
        swarm.close()
        shutil.rmtree(wine.prefix, ignore_errors=True)
        shutil.rmtree(swarm.folder, ignore_errors=True)
    for problem in soak.problems:
        print("PROBLEM " + problem)
    print("soak: %d kills, %d problems" % (args.cycles, len(soak.problems)))
    return 1 if soak.problems else 0


if __name__ == "__main__":
    sys.exit(main())
