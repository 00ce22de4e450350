"""The real-peer rig itself: tracker, seeder and leecher on 127.0.0.1."""
from peers import tree_bytes


def test_aria2c_leecher_downloads_a_multi_file_torrent_through_the_tracker(swarm):
    torrent = swarm.make_torrent(multi=True)
    assert len(tree_bytes(torrent.content)) > 1
    seeder = swarm.seed(torrent)
    leecher = swarm.aria2_leech(torrent)
    assert leecher.wait_done(timeout=120), leecher.log.name
    assert leecher.same_bytes()
    # The tracker is the only way the two could meet (no DHT, local discovery
    # or peer exchange); it lists the seeder still.
    assert swarm.tracker.scrape(torrent)["complete"] >= 1
    assert seeder.process.poll() is None
    swarm.close()
    assert seeder.process.poll() is not None
    assert swarm.tracker.process.poll() is not None


def test_tracker_serves_only_whitelisted_torrents(swarm):
    listed = swarm.make_torrent()
    unlisted = swarm.make_torrent(allow=False)
    assert swarm.tracker.announce_allowed(listed)
    assert not swarm.tracker.announce_allowed(unlisted)
    swarm.tracker.allow(unlisted)
    assert swarm.tracker.announce_allowed(unlisted)
