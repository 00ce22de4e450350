"""Ten aria2c leechers downloading one torrent at once from CRV.exe as the
only seeder: every one gets the whole file, CRV.exe answers its ping all the
while, and its memory stays bounded."""
import shutil
import subprocess

from conftest import JOB_MANAGER_CLASS, WM_JM_PING
from peers import crv_state, wait_for

LEECHERS = 10
MEMORY_BOUND_MIB = 1024  # far above what one seeded torrent needs; a leak per peer or block goes past it


def peak_memory_mib(pid):
    try:
        with open("/proc/%d/status" % pid) as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) / 1024
    except OSError:
        pass
    return 0.0


def seed_with_crv(wine, swarm, size, announce=None):
    """CRV.exe seeding a torrent whose whole file is in its save folder; returns once the tracker lists it.
    `announce`: the torrent's tracker, when a front for the swarm's."""
    torrent = swarm.make_torrent(size=size, announce=announce)
    save = wine.prefix / "drive_c" / "seeding"
    save.mkdir()
    shutil.copyfile(torrent.content, save / torrent.name)
    wine.data_folder.mkdir(parents=True, exist_ok=True)
    (wine.data_folder / (torrent.hash_text + ".state")).write_bytes(crv_state("C:\\seeding"))
    shutil.copyfile(torrent.path, wine.data_folder / (torrent.hash_text + ".torrent"))
    process = wine.start()
    assert wine.wait_window(JOB_MANAGER_CLASS)
    assert wait_for(lambda: (swarm.tracker.scrape(torrent) or {}).get("complete", 0) >= 1, timeout=180), \
        "CRV.exe never announced itself as a seed"
    return torrent, process


def test_ten_leechers_from_crv_as_the_only_seeder(wine, swarm):
    torrent, crv = seed_with_crv(wine, swarm, 8 << 20)
    leechers = [swarm.aria2_leech(torrent) for _ in range(LEECHERS)]
    # The ping, every half second while they download (each within the probe's 5 s bound).
    pings = subprocess.Popen(["wine", wine.probe, "send-times", JOB_MANAGER_CLASS, str(WM_JM_PING), "60", "500"],
                             env=wine.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    try:
        done = [leecher.wait_done(timeout=300) for leecher in leechers]
        out = pings.communicate(timeout=120)[0].decode(errors="replace").strip()
    finally:
        if pings.poll() is None:
            pings.kill()
    assert all(done), "%d of %d leechers did not finish" % (done.count(False), LEECHERS)
    assert all(leecher.same_bytes() for leecher in leechers)
    assert pings.returncode == 0, "pings left unanswered: " + out
    assert peak_memory_mib(crv.pid) < MEMORY_BOUND_MIB
    assert wine.ping() > 0
    wine.quit_client()
    assert crv.wait(timeout=120) == 0
