#!/usr/bin/env bash
# Builds the Debian package from a finished build folder (default build/release), unpacks it
# into a temporary root and runs what it installs from there: every tool's --help, and the
# console offscreen for a moment with a home folder of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

(cd "$build" && cpack -G DEB -B "$tmp/out" >/dev/null)
deb=$(echo "$tmp"/out/*.deb)
[[ -f $deb ]] || { echo "no package built" >&2; exit 1; }
depends=$(dpkg-deb -f "$deb" Depends)
echo "package: $(basename "$deb")"
echo "depends: $depends"
[[ $depends == *libqt6widgets6* ]] || { echo "Depends lacks the Qt libraries" >&2; exit 1; }

root=$tmp/root
dpkg -x "$deb" "$root"
share=$root/usr/share
app=com.corvane.Tavorel
for file in applications/$app.desktop metainfo/$app.metainfo.xml \
            icons/hicolor/scalable/apps/$app.svg icons/hicolor/48x48/apps/$app.png \
            icons/hicolor/256x256/apps/$app.png; do
  [[ -f $share/$file ]] || { echo "missing: /usr/share/$file" >&2; exit 1; }
done
desktop-file-validate "$share/applications/$app.desktop"
appstreamcli validate --no-net --pedantic "$share/metainfo/$app.metainfo.xml" >/dev/null
# The settings file lives in the user's folder, not beside the system's program.
[[ ! -e $root/usr/bin/tavorel.cfg ]] || { echo "/usr/bin/tavorel.cfg is packaged" >&2; exit 1; }

for tool in tavorel-gsm tavorel-pdu tavorel-modemsim tavorel-msgserver tavorel-msgclient; do
  [[ -f $share/man/man1/$tool.1.gz ]] || { echo "missing man page of $tool" >&2; exit 1; }
  QT_QPA_PLATFORM=offscreen "$root/usr/bin/$tool" --help >/dev/null
  echo "$tool --help: ok"
done

# The console keeps running until stopped (status 124 from timeout) and makes its settings file
# in the user's folder, as installed programs do: its folder is not the user's to write (root,
# who may write anywhere, runs it as nobody).
home=$tmp/home
mkdir -p "$home/run"
chmod 700 "$home/run"
chmod a-w "$root/usr/bin"
as_user=()
if [[ $(id -u) -eq 0 ]]; then
  chmod 755 "$tmp"
  chown -R nobody:nogroup "$home"
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
status=0
HOME=$home QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$home/run TAVOREL_PORT_MAP=$tmp/ports \
  timeout 3 "${as_user[@]}" "$root/usr/bin/tavorel" || status=$?
chmod u+w "$root/usr/bin"
[[ $status -eq 124 ]] || { echo "the installed console ended with status $status" >&2; exit 1; }
[[ -f $home/.config/tavorel/tavorel.cfg ]] || { echo "no settings file in ~/.config/tavorel" >&2; exit 1; }
echo "tavorel (offscreen, 3 s): ok, settings in ~/.config/tavorel/tavorel.cfg"
