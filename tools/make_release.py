#!/usr/bin/env python3
"""Signs a release archive with minisign and writes the release manifest that the update server
publishes at /desktop/latest.json:

    make_release.py --archive JYV_0.1.3_x86_64.app.tar.gz --version 0.1.3
                    --url-base https://<download host>/desktop/ [--key jyv.key] [--notes TEXT]
                    [--output latest.json]

The secret key is the release manager's file, kept outside the tree: --key, else the environment
variable JYV_RELEASE_KEY. minisign asks for its password when it has one. The signature goes beside
the archive (<archive>.minisig); the manifest names the archive under --url-base and carries the
signature file in base64, under the platform key the update server speaks."""

import argparse
import base64
import datetime
import json
import os
import subprocess
import sys
import tempfile
import urllib.parse

PLATFORM = "darwin-x86_64-app"


def sign(archive, key, version):
    signature_path = archive + ".minisig"
    # The updater compares the trusted comment's "version:" field with the announced version, so a
    # manifest edited to point at another release's archive fails the check.
    comment = "\t".join([f"timestamp:{int(datetime.datetime.now().timestamp())}",
                         f"file:{os.path.basename(archive)}", f"version:{version}"])
    subprocess.run(["minisign", "-S", "-s", key, "-m", archive, "-x", signature_path, "-t", comment],
                   check=True)
    with open(signature_path, "rb") as file:
        return file.read()


def manifest(version, notes, archive_url, signature):
    value = {"version": version}
    if notes:
        value["notes"] = notes
    value["pub_date"] = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")
    value["platforms"] = {PLATFORM: {"url": archive_url, "signature": base64.b64encode(signature).decode("ascii")}}
    return value


def archive_url(url_base, archive):
    return url_base.rstrip("/") + "/" + urllib.parse.quote(os.path.basename(archive))


def write_atomically(path, text):
    folder = os.path.dirname(os.path.abspath(path))
    descriptor, temporary = tempfile.mkstemp(dir=folder, prefix=".latest.")
    try:
        with os.fdopen(descriptor, "w", encoding="utf-8") as file:
            file.write(text)
        os.chmod(temporary, 0o644)
        os.replace(temporary, path)
    except BaseException:
        os.unlink(temporary)
        raise


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--archive", required=True, help="the release archive made by make_bundle.sh")
    parser.add_argument("--version", required=True, help="the release's version, as the configuration has it")
    parser.add_argument("--url-base", required=True, help="the address of the folder the archive is published in")
    parser.add_argument("--key", default=os.environ.get("JYV_RELEASE_KEY", ""),
                        help="minisign secret key file (default: $JYV_RELEASE_KEY)")
    parser.add_argument("--notes", default=os.environ.get("JYV_RELEASE_NOTES", ""),
                        help="release notes (default: $JYV_RELEASE_NOTES)")
    parser.add_argument("--output", help="the manifest file (default: latest.json beside the archive)")
    arguments = parser.parse_args()
    if not arguments.key:
        parser.error("no secret key: pass --key or set JYV_RELEASE_KEY (make release KEY=path/to/jyv.key)")

    signature = sign(arguments.archive, arguments.key, arguments.version)
    output = arguments.output or os.path.join(os.path.dirname(os.path.abspath(arguments.archive)), "latest.json")
    value = manifest(arguments.version, arguments.notes, archive_url(arguments.url_base, arguments.archive),
                     signature)
    write_atomically(output, json.dumps(value, indent=2, ensure_ascii=False) + "\n")
    print(f"signed {arguments.archive}; manifest {output}")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except subprocess.CalledProcessError as failure:
        print(f"make_release.py: minisign failed with status {failure.returncode}", file=sys.stderr)
        sys.exit(1)
