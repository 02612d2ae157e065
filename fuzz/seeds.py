#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets, from the conformance data and from fixtures made here.
Fixtures go to fuzz/corpus/<target>/seeds/ under names that say what they are, and merging keeps them;
inputs of the conformance data go to fuzz/corpus/<target>/, where `run.sh` merging (-merge=1) keeps
only those that add coverage.

usage: seeds.py [CONFORMANCE_DIR]   (default: the repository's tests/data/wpt)

The minisign files were made once by the minisign tool (see fuzz/support/minisign_fixture.h) and are
kept as seeds; they are read from there."""

import gzip
import hashlib
import io
import json
import pathlib
import sys
import tarfile

HERE = pathlib.Path(__file__).resolve().parent


def write(target, data, name=None):
    """A named fixture to the kept seeds, anything else under its hash to the mergeable corpus."""
    if isinstance(data, str):
        data = data.encode("utf-8", "surrogatepass")
    folder = HERE / "corpus" / target / ("seeds" if name else "")
    folder.mkdir(parents=True, exist_ok=True)
    (folder / (name or hashlib.sha1(data).hexdigest())).write_bytes(data)


def lone_surrogates_replaced(text):
    return text.encode("utf-8", "replace").decode("utf-8")


def url_seeds(conformance):
    for row in json.loads((conformance / "urltestdata.json").read_text(encoding="utf-8")):
        if not isinstance(row, dict):
            continue
        text = lone_surrogates_replaced(row["input"])
        write("url", text if row.get("base") is None else text + "\0" + lone_surrogates_replaced(row["base"]))
        write("start_address", text)


def pattern_field(value):
    return "-" if value is None else "=" + lone_surrogates_replaced(value)


def pattern_seeds(conformance):
    keys = ["protocol", "username", "password", "hostname", "port", "pathname", "search", "hash", "baseURL"]
    for row in json.loads((conformance / "urlpatterntestdata.json").read_text(encoding="utf-8")):
        pattern = row.get("pattern", [])
        options = next((item for item in pattern if isinstance(item, dict) and "ignoreCase" in item), {})
        flags = 2 if options.get("ignoreCase") else 0
        address = next((item for item in row.get("inputs", []) if isinstance(item, str)), "")
        address = lone_surrogates_replaced(address)
        if pattern and isinstance(pattern[0], str):
            base = pattern[1] if len(pattern) > 1 and isinstance(pattern[1], str) else ""
            fields = [lone_surrogates_replaced(pattern[0]), lone_surrogates_replaced(base), address]
            write("url_pattern", chr(flags) + "\0".join(fields))
        elif pattern and isinstance(pattern[0], dict):
            fields = [pattern_field(pattern[0].get(key)) for key in keys] + [address]
            write("url_pattern", chr(flags | 1) + "\0".join(fields))


def semver_seeds():
    for text in ["0.0.0", "1.2.3", "10.20.30", "1.0.0-alpha.1", "1.0.0-x-y-z.--", "1.0.0-0a.01a",
                 "1.0.0+001.0", "1.0.0-rc.1+build.1-x", "1.0.0-beta+exp.sha.5114f85",
                 "18446744073709551615.18446744073709551615.18446744073709551615",
                 "18446744073709551616.0.0", "1.2.3-99999999999999999999999", "01.2.3", "1.2.3-01",
                 "1.2.3+build..1", "1.2", "v1.2.3"]:
        write("semver", text, text.replace("+", "_"))


def minisign_seeds():
    key = (HERE / "corpus/minisign_key/seeds/jyv.pub").read_text()
    write("minisign_key", key, "jyv.pub")
    write("minisign_key", key.replace("\n", "\r\n") + "\n \n", "crlf-and-blank-lines.pub")
    write("base64", key.splitlines()[1], "public-key")
    for name in ["pre.minisig", "legacy.minisig", "other.minisig"]:
        signature = (HERE / "corpus/minisign_signature/seeds" / name).read_text()
        write("minisign_signature", signature, name)
        write("base64", signature.splitlines()[1], name + "-record")
        write("base64", signature.splitlines()[3], name + "-global")
    for index, text in enumerate(["", "QQ==", "QUI=", "QUJD", "QR==", "Q===", "A", "////", "+/+/"]):
        write("base64", text, "short-%d" % index)


def manifest_seeds():
    archive = {"url": "https://download.velmoranth.vn/JYV-1.2.3.tar.gz", "signature": "c2lnbmF0dXJl"}
    manifests = [
        {"version": "1.2.3", **archive},
        {"name": "v1.2.3-rc.1+b.7", "notes": "Sửa lỗi", "pub_date": "2024-02-29T23:59:60.5Z", **archive},
        {"version": "2.0.0", "pub_date": "2024-05-01t12:30:00+07:00",
         "platforms": {"linux-x86_64": archive, "darwin-aarch64-app": archive}},
        {"version": "2.0.0", "notes": None, "platforms": {"linux-x86_64-app": archive}},
        {"version": "2.0.0", "platforms": {"windows-x86_64": {"url": "http://[::1]:8080/a?b#c", "signature": "s"}}},
    ]
    for index, manifest in enumerate(manifests):
        write("manifest", json.dumps(manifest, ensure_ascii=False), "manifest-%d.json" % index)
    write("manifest", '{"version": "1.0.0", "url": "not an address", "signature": 1}', "wrong-types.json")
    write("manifest", '[{"version": 1e400, "a": [true, false, null, -0.5e-3, "\\ud83d\\ude00"]}]', "no-object.json")


def tar_gz(entries):
    """entries: (name, type, data or link target, mode)."""
    raw = io.BytesIO()
    with tarfile.open(fileobj=raw, mode="w", format=tarfile.PAX_FORMAT) as archive:
        for name, kind, data, mode in entries:
            info = tarfile.TarInfo(name)
            info.mode = mode
            info.type = kind
            payload = None
            if kind in (tarfile.SYMTYPE, tarfile.LNKTYPE):
                info.linkname = data
            elif kind == tarfile.REGTYPE:
                payload = data.encode()
                info.size = len(payload)
            archive.addfile(info, io.BytesIO(payload) if payload is not None else None)
    return gzip.compress(raw.getvalue(), mtime=0)


def unpack_seeds():
    D, F, L, H = tarfile.DIRTYPE, tarfile.REGTYPE, tarfile.SYMTYPE, tarfile.LNKTYPE
    bundle = [("JYV.app", D, "", 0o755), ("JYV.app/Contents", D, "", 0o755),
              ("JYV.app/Contents/Info.plist", F, "<plist/>", 0o644),
              ("JYV.app/Contents/MacOS", D, "", 0o755), ("JYV.app/Contents/MacOS/jyv-desktop", F, "#!", 0o755),
              ("JYV.app/Contents/Frameworks/Versions/A/lib", F, "l", 0o644),
              ("JYV.app/Contents/Frameworks/Versions/Current", L, "A", 0o777),
              ("JYV.app/Contents/Frameworks/lib", L, "Versions/Current/lib", 0o777),
              ("JYV.app/Contents/Frameworks/Versions/up", L, "../../Frameworks", 0o777),
              ("JYV.app/Contents/locked", D, "", 0o500)]
    hostile = {
        "absolute-path": [("/tmp/evil", F, "x", 0o644)],
        "dot-dot": [("JYV.app/../../evil", F, "x", 0o644)],
        "file-through-link-up": [("JYV.app/escape", L, "..", 0o777), ("JYV.app/escape/evil", F, "x", 0o644)],
        "link-climbing-out": [("JYV.app/Contents/escape", L, "../../..", 0o777)],
        "file-through-absolute-link": [("JYV.app/Contents/abs", L, "/etc", 0o777),
                                       ("JYV.app/Contents/abs/evil", F, "x", 0o644)],
        "link-climbing-after-a-name": [("JYV.app/Contents/here", L, ".", 0o777),
                                       ("JYV.app/Contents/away", L, "here/../..", 0o777)],
        "file-through-inner-link": [("JYV.app/Contents/res", L, "MacOS", 0o777),
                                    ("JYV.app/Contents/res/evil", F, "x", 0o644)],
        "hard-link": [("JYV.app/Contents/passwd", H, "/etc/passwd", 0o644)],
        "file-replacing-link": [("JYV.app/alias", L, "Info.plist", 0o777),
                                ("JYV.app/alias", F, "replaces the link", 0o644)],
        "file-as-folder": [("JYV.app/Contents", F, "not a folder", 0o644), ("JYV.app/Contents/x", F, "x", 0o644)],
        "top-is-link": [("other-top", L, "/", 0o777)],
        "long-pax-path": [("JYV.app/" + "d/" * 60 + "deep", F, "long pax path", 0o644)],
    }
    write("unpack", tar_gz(bundle), "bundle.tar.gz")
    for name, entries in hostile.items():
        write("unpack", tar_gz([("JYV.app", D, "", 0o755)] + entries), name + ".tar.gz")
    write("unpack", b"", "empty")


def download_name_seeds():
    for index, (proposed, address) in enumerate([("report.pdf", "https://app.velmoranth.vn/files/report.pdf"),
                              ("", "https://app.velmoranth.vn/files/b%C3%A1o%20c%C3%A1o.xlsx?x=1"),
                              ("", "https://app.velmoranth.vn/files/"),
                              ("/home/u/Downloads/..", "https://app.velmoranth.vn/.."),
                              ("bad\xff\xfename.tar.gz", "blob:https://app.velmoranth.vn/1234"),
                              ("jyv-download", "data:text/plain,hi"),
                              (".env", "https://app.velmoranth.vn/a/b\\c")]):
        write("download_name", proposed.encode("latin-1") + b"\0" + address.encode(), "case-%d" % index)
    # Names past the file system's limit, one cut inside a UTF-8 sequence.
    write("download_name", "a" * 300 + ".pdf\0https://app.velmoranth.vn/r", "long-name")
    write("download_name", "\u1ea3" * 90 + ".tar.gz\0https://app.velmoranth.vn/r", "long-utf8-name")


def start_address_seeds():
    for index, text in enumerate(["https://app.velmoranth.vn/dashboard", " \t\u3000https://agent.velmoranth.vn/orders/7?tab=1#x\r\n",
                 "http://app.velmoranth.vn/x", "https://evil.app.velmoranth.vn/", "https://APP.velmoranth.vn./x",
                 "\ufeffhttps://partner.velmoranth.vn/", ""]):
        write("start_address", text, "case-%d" % index)
    write("start_address", b"https://app.velmoranth.vn/\xc0\xaf", "overlong-utf8")


def bridge_message_seeds():
    """Key ("=" for the right one), page address, command text, arguments as JSON text."""
    cases = [("=", "https://app.example.com/dashboard", "plugin:echo|say", '{"text":"hi","n":[1,2.5,null]}'),
             ("=", "https://agent.example.com/orders", "update_ready", "{}"),
             ("=", "https://agent.example.com/orders", "plugin:echo|say", "{}"),
             ("=", "https://app.example.com:443/x#y", "plugin:echo|say", '{"a":"\\ud800"}'),
             ("=", "http://app.example.com/", "update_ready", "{}"),
             ("=", "not an address", "update_ready", "]"),
             ("=", "https://app.example.com/", "Update_Ready", '{"handler":1}'),
             ("ffeeddccbbaa99887766554433221100", "https://app.example.com/", "update_ready", "{}"),
             ("", "", "", "")]
    for index, fields in enumerate(cases):
        write("bridge_message", "\0".join(fields), "case-%d" % index)


def main():
    conformance = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else HERE.parent / "tests" / "data" / "wpt"
    url_seeds(conformance)
    pattern_seeds(conformance)
    semver_seeds()
    minisign_seeds()
    manifest_seeds()
    unpack_seeds()
    download_name_seeds()
    start_address_seeds()
    bridge_message_seeds()


if __name__ == "__main__":
    main()
