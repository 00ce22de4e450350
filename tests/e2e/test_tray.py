"""The tray icon of a running client, clicked as a user does."""
from conftest import JOB_MANAGER_CLASS, MAIN_CAPTION, wait_until


def test_tray_icon_menu_and_double_click(wine):
    """The tray icon as a user clicks it: the right button's menu opens the
    main window from its first item, a double click closes it again."""
    wm_app, wm_lbuttondblclk, wm_rbuttonup = 0x8000, 0x203, 0x205
    vk_escape, vk_down, vk_return = 0x1B, 0x28, 0x0D
    wine.stay_running(quiet=True)
    first = wine.start()
    assert wine.wait_window(JOB_MANAGER_CLASS)

    def tray(notification):
        assert wine.probe_run("post", JOB_MANAGER_CLASS, str(wm_app), "1", str(notification))[0] == 0

    def main_window_shown(timeout_ms=0):
        return wine.probe_run("wait-caption", MAIN_CAPTION, str(timeout_ms), timeout=60)[0] == 0

    def menu_open():
        return wine.probe_run("wait-window", "#32768", "0")[0] == 0

    # The icon comes after the first scan: until then its notifications are not ours.
    def menu_comes():
        tray(wm_rbuttonup)
        return wait_until(menu_open, timeout=3)
    assert wait_until(menu_comes, timeout=30), "no tray menu"
    assert wine.probe_run("menu-key", str(vk_escape))[0] == 0
    assert wait_until(lambda: not menu_open(), timeout=10)
    assert not main_window_shown()

    tray(wm_rbuttonup)
    for key in (vk_down, vk_return):
        assert wine.probe_run("menu-key", str(key))[0] == 0
    assert main_window_shown(30000), "the menu's first item opens the main window"
    tray(wm_lbuttondblclk)
    assert wait_until(lambda: not main_window_shown(), timeout=30), "a double click closes it"
    tray(wm_lbuttondblclk)
    assert main_window_shown(30000), "and the next opens it again"
    assert first.poll() is None
    wine.quit_client()
    assert first.wait(timeout=60) == 0

