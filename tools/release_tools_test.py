#!/usr/bin/env python3
"""Builds the bundle and a signed release with a throw-away minisign key, as `make release` does, and
checks what the updater and the release server will get:

    release_tools_test.py --bundle-script make_bundle.sh --release-script make_release.py -- <bundle arguments>

The bundle arguments are make_bundle.sh's without --output-dir."""

import argparse
import base64
import json
import os
import plistlib
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import unittest

ARGUMENTS = None


def option_values(arguments, name):
    return [arguments[i + 1] for i in range(len(arguments) - 1) if arguments[i] == name]


def option_value(arguments, name):
    return option_values(arguments, name)[0]


def read(path):
    with open(path, "rb") as file:
        return file.read()


class ReleaseTools(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="release-tools-test-")
        cls.out = os.path.join(cls.work, "out")
        bundle_arguments = ARGUMENTS.bundle_arguments
        cls.executable = option_value(bundle_arguments, "--executable")
        cls.name = option_value(bundle_arguments, "--name")
        cls.version = option_value(bundle_arguments, "--version")
        cls.icons = option_values(bundle_arguments, "--resource")
        cls.bundle = os.path.join(cls.out, cls.name + ".app")
        cls.archive = os.path.join(
            cls.out, f"{cls.name}_{cls.version}_{option_value(bundle_arguments, '--arch')}.app.tar.gz")
        cls.public_key = os.path.join(cls.work, "jyv.pub")
        cls.secret_key = os.path.join(cls.work, "jyv.key")
        subprocess.run(["minisign", "-G", "-W", "-p", cls.public_key, "-s", cls.secret_key], check=True,
                       stdout=subprocess.DEVNULL)
        os.makedirs(os.path.join(cls.bundle, "Contents"))
        with open(os.path.join(cls.bundle, "Contents", "stale.txt"), "w") as file:
            file.write("left by an earlier bundle")
        cls.make_bundle()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    @classmethod
    def make_bundle(cls):
        subprocess.run([ARGUMENTS.bundle_script, *ARGUMENTS.bundle_arguments, "--output-dir", cls.out], check=True)

    def make_release(self, *extra, environment=None):
        return subprocess.run(
            [sys.executable, ARGUMENTS.release_script, "--archive", self.archive, "--version", self.version,
             "--url-base", "https://download.example/desktop", *extra],
            env={**os.environ, "JYV_RELEASE_KEY": "", **(environment or {})},
            capture_output=True, text=True)

    def files_under(self, folder):
        return sorted(os.path.relpath(os.path.join(root, name), folder)
                      for root, _, names in os.walk(folder) for name in names)

    def test_bundle_layout(self):
        program = os.path.basename(self.executable)
        expected = sorted(["Contents/Info.plist", f"Contents/MacOS/{program}"] +
                          [f"Contents/Resources/{os.path.basename(icon)}" for icon in self.icons])
        # A file of an earlier bundle that this one lacks is gone.
        self.assertEqual(self.files_under(self.bundle), expected)
        self.assertEqual(read(os.path.join(self.bundle, "Contents", "MacOS", program)), read(self.executable))
        self.assertEqual(os.stat(os.path.join(self.bundle, "Contents", "MacOS", program)).st_mode & 0o777, 0o755)
        for icon in self.icons:
            self.assertEqual(read(os.path.join(self.bundle, "Contents", "Resources", os.path.basename(icon))),
                             read(icon))

    def test_info_plist(self):
        with open(os.path.join(self.bundle, "Contents", "Info.plist"), "rb") as file:
            info = plistlib.load(file, fmt=plistlib.FMT_XML)
        self.assertEqual(info, {
            "CFBundleExecutable": "jyv-desktop",
            "CFBundleIdentifier": "vn.velmoranth.jyv.desktop",
            "CFBundleName": "JYV",
            "CFBundleShortVersionString": self.version,
            "CFBundleVersion": self.version,
        })

    def test_archive_holds_the_bundle_under_one_folder(self):
        with tarfile.open(self.archive, "r:gz") as archive:
            members = {member.name: member for member in archive.getmembers()}
            self.assertEqual({name.split("/")[0] for name in members}, {self.name + ".app"})
            files = sorted(os.path.relpath(name, self.name + ".app") for name, member in members.items()
                           if member.isfile())
            self.assertEqual(files, self.files_under(self.bundle))
            program = f"{self.name}.app/Contents/MacOS/{os.path.basename(self.executable)}"
            self.assertEqual(members[program].mode & 0o777, 0o755)
            self.assertEqual(archive.extractfile(members[program]).read(), read(self.executable))

    def test_release_manifest_and_signature(self):
        notes = 'Sửa lỗi "đăng nhập" & tải về'
        output = os.path.join(self.work, "latest.json")
        done = self.make_release("--output", output, environment={"JYV_RELEASE_KEY": self.secret_key,
                                                                    "JYV_RELEASE_NOTES": notes})
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(output, encoding="utf-8") as file:
            manifest = json.load(file)

        self.assertEqual(sorted(manifest), ["notes", "platforms", "pub_date", "version"])
        self.assertEqual(manifest["version"], self.version)
        self.assertEqual(manifest["notes"], notes)
        self.assertRegex(manifest["pub_date"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$")
        self.assertEqual(list(manifest["platforms"]), ["darwin-x86_64-app"])
        platform = manifest["platforms"]["darwin-x86_64-app"]
        self.assertEqual(platform["url"], "https://download.example/desktop/" + os.path.basename(self.archive))
        signature = base64.b64decode(platform["signature"], validate=True)
        self.assertEqual(signature, read(self.archive + ".minisig"))

        verified = subprocess.run(["minisign", "-V", "-p", self.public_key, "-m", self.archive,
                                   "-x", self.archive + ".minisig"], capture_output=True, text=True)
        self.assertEqual(verified.returncode, 0, verified.stderr)
        trusted = re.search(r"^Trusted comment: (.*)$", verified.stdout, re.MULTILINE).group(1)
        self.assertIn(f"version:{self.version}", trusted.split("\t"))

    def test_no_key_no_release(self):
        output = os.path.join(self.work, "no-key.json")
        done = self.make_release("--output", output)
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("JYV_RELEASE_KEY", done.stderr)
        self.assertFalse(os.path.exists(output))


def main():
    global ARGUMENTS
    parser = argparse.ArgumentParser()
    parser.add_argument("--bundle-script", required=True)
    parser.add_argument("--release-script", required=True)
    parser.add_argument("bundle_arguments", nargs=argparse.REMAINDER)
    ARGUMENTS = parser.parse_args()
    if ARGUMENTS.bundle_arguments[:1] == ["--"]:
        ARGUMENTS.bundle_arguments = ARGUMENTS.bundle_arguments[1:]
    unittest.main(argv=[sys.argv[0], "-v"])


if __name__ == "__main__":
    main()
