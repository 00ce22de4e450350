"""Language files beside CRV.exe and the --lng template, as a user meets them."""
import shutil

from conftest import wait_until, JOB_MANAGER_CLASS


def install_copy(wine, languages):
    """CRV.exe copied into the prefix with a "Language" folder beside it."""
    folder = wine.prefix / "drive_c" / "crv"
    (folder / "Language").mkdir(parents=True)
    shutil.copy(wine.crv, folder / "CRV.exe")
    for name, data in languages.items():
        (folder / "Language" / name).write_bytes(data)
    wine.crv = "C:\\crv\\CRV.exe"
    return folder


def stored_language(wine):
    code, out = wine.reg_query(r"HKCU\Software\CorvaneWorks\Corvane\View", "Language")
    return out if code == 0 else None


def test_first_start_selects_the_ui_language_and_translates_messages(wine):
    install_copy(wine, {
        "english.lng": b"\xef\xbb\xbfcode=eng\r\nname=English (test)\r\nversion=1.0.0\r\n"
                       b"311=Translated: bad argument\r\n",
        "broken.lng": bytes(range(256)) * 8,
        "noversion.lng": b"code=deu\nname=Deutsch\n311=kaputt\n",
    })
    process = wine.start("a.torrent", "b.torrent")
    text = wine.message_box()
    assert text is not None, "no message box appeared"
    assert "Translated: bad argument" in text
    assert process.wait(timeout=60) == 255
    assert "eng" in (stored_language(wine) or "")


def test_no_language_files_keep_built_in_texts_and_store_nothing(wine):
    install_copy(wine, {"upper.LNG": b"code=eng\nname=E\nversion=1.0.0\n311=never\n"})
    process = wine.start("a.torrent", "b.torrent")
    text = wine.message_box()
    assert text is not None and "Incorrect command line argument!" in text
    assert process.wait(timeout=60) == 255
    assert stored_language(wine) is None


def test_lng_option_writes_the_template_and_the_start_goes_on(wine):
    wine.stay_running()
    first = wine.start("--lng=C:\\template.lng")
    assert wine.wait_window(JOB_MANAGER_CLASS)
    template = wine.prefix / "drive_c" / "template.lng"
    assert wait_until(template.exists)
    data = template.read_bytes()
    assert data.startswith(b"\xef\xbb\xbf; Corvane language file\r\n")
    assert b"\r\nversion=2.0.120\r\n" in data
    assert b"\r\n311=Incorrect command line argument!\r\n" in data
    wine.quit_client()
    assert first.wait(timeout=60) == 0


def test_lng_option_reports_a_path_it_cannot_write(wine):
    wine.stay_running()
    first = wine.start("--lng", "C:\\no\\such\\folder\\t.lng")
    text = wine.message_box()
    assert text is not None
    assert "Unable to open file for writing." in text
    assert "C:\\no\\such\\folder\\t.lng" in text
    assert "0x80070003" in text
    assert wine.wait_window(JOB_MANAGER_CLASS), "the start must go on after the message"
    wine.quit_client()
    assert first.wait(timeout=60) == 0
