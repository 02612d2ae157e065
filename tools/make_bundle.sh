#!/bin/sh
# Builds the application bundle and its release archive:
#   make_bundle.sh --executable <program> --name <bundle name> --identifier <id> --version <version>
#                  --arch <architecture> --output-dir <dir> [--resource <file>]...
# writes <dir>/<name>.app (Contents/Info.plist, Contents/MacOS/<program's file name>, Contents/Resources/
# with the resource files, which are the icons) and <dir>/<name>_<version>_<arch>.app.tar.gz, a
# gzip-compressed tar of the bundle under its own folder name, which is what the updater unpacks. Both are
# made aside and put in place only when complete, so a failed run leaves the previous ones as they were.
set -eu

usage() {
    echo "usage: $0 --executable <program> --name <name> --identifier <id> --version <version>" \
        "--arch <architecture> --output-dir <dir> [--resource <file>]..." >&2
    exit 2
}

executable="" name="" identifier="" version="" arch="" output_dir=""
resources=""
while [ $# -gt 0 ]; do
    [ $# -ge 2 ] || usage
    case "$1" in
        --executable) executable=$2 ;;
        --name) name=$2 ;;
        --identifier) identifier=$2 ;;
        --version) version=$2 ;;
        --arch) arch=$2 ;;
        --output-dir) output_dir=$2 ;;
        # Resource paths are kept one a line; a line end inside a path is not supported.
        --resource) resources="$resources$2
" ;;
        *) usage ;;
    esac
    shift 2
done
for value in "$executable" "$name" "$identifier" "$version" "$arch" "$output_dir"; do
    [ -n "$value" ] || usage
done

# Text inside a plist <string>: the three characters XML gives a meaning to.
xml_text() {
    printf '%s' "$1" | sed -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g'
}

program=$(basename "$executable")
bundle_name="$name.app"
archive_name="${name}_${version}_${arch}.app.tar.gz"

mkdir -p "$output_dir"
staging=$(mktemp -d "$output_dir/.bundle.XXXXXX")
trap 'rm -rf "$staging"' EXIT
bundle="$staging/$bundle_name"
mkdir -p "$bundle/Contents/MacOS" "$bundle/Contents/Resources"

cp "$executable" "$bundle/Contents/MacOS/$program"
chmod 755 "$bundle/Contents/MacOS/$program"
printf '%s' "$resources" | while IFS= read -r resource; do
    cp "$resource" "$bundle/Contents/Resources/"
    chmod 644 "$bundle/Contents/Resources/$(basename "$resource")"
done

cat > "$bundle/Contents/Info.plist" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>CFBundleExecutable</key>
	<string>$(xml_text "$program")</string>
	<key>CFBundleIdentifier</key>
	<string>$(xml_text "$identifier")</string>
	<key>CFBundleName</key>
	<string>$(xml_text "$name")</string>
	<key>CFBundleShortVersionString</key>
	<string>$(xml_text "$version")</string>
	<key>CFBundleVersion</key>
	<string>$(xml_text "$version")</string>
</dict>
</plist>
PLIST
chmod 644 "$bundle/Contents/Info.plist"
chmod 755 "$bundle" "$bundle/Contents" "$bundle/Contents/MacOS" "$bundle/Contents/Resources"

# Owners are left out (the installation ignores them); names sorted so the same files give the same list.
tar --create --gzip --file "$staging/$archive_name" --directory "$staging" \
    --sort=name --owner=0 --group=0 --numeric-owner "$bundle_name"

rm -rf "${output_dir:?}/${bundle_name:?}"
mv "$bundle" "$output_dir/$bundle_name"
mv "$staging/$archive_name" "$output_dir/$archive_name"
