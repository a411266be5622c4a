#!/usr/bin/env bash
# Starts the simulated GSM modem when this machine has no serial modem, so the console always
# has a modem to talk to.
#
#   port=$(scripts/start-modemsim.sh [tavorel-modemsim options, e.g. --model siemens-mc35i])
#
# No modem means: no /dev/ttyUSB*, /dev/ttyACM* or /dev/rfcomm* device and no live entry in the
# port map (TAVOREL_PORT_MAP, default ~/.config/tavorel/ports). Then tavorel-modemsim starts in
# the background on the first free COMn of the port map, a line on the terminal (stderr) says
# so, and the port name is printed on stdout. With a modem present nothing is started and
# stdout stays empty. A simulator this script started earlier and that still runs is reused.
# TAVOREL_MODEMSIM names the executable (default: the default preset's build, built if
# missing).
set -euo pipefail
cd "$(dirname "$0")/.."
shopt -s nullglob

map="${TAVOREL_PORT_MAP:-$HOME/.config/tavorel/ports}"
runtime="${XDG_RUNTIME_DIR:-/tmp}"
state="$runtime/tavorel-modemsim-$(id -u)-$(printf %s "$map" | cksum | cut -d' ' -f1).pid"

say() { echo "tavorel: $*" >&2; }

# A simulator started here before, still running and still in the map: use it again.
if [[ -r $state ]]; then
  read -r pid port <"$state" || true
  if [[ -n ${pid:-} && -n ${port:-} ]] && kill -0 "$pid" 2>/dev/null; then
    if [[ -e $map/$port ]]; then
      say "simulated modem already running on $port (pid $pid; stop it with: kill $pid)"
      echo "$port"
      exit 0
    fi
  else
    rm -f "$state"
  fi
fi

found=(/dev/ttyUSB* /dev/ttyACM* /dev/rfcomm*)
for link in "$map"/*; do
  [[ -L $link && -e $link ]] && found+=("$(basename "$link") -> $(readlink "$link")")
done
if ((${#found[@]} > 0)); then
  say "serial modem found (${found[*]}); no simulated modem started"
  exit 0
fi

binary="${TAVOREL_MODEMSIM:-build/default/tools/modemsim/tavorel-modemsim}"
if [[ ! -x $binary ]]; then
  cmake --preset default >/dev/null
  cmake --build --preset default --target tavorel-modemsim >&2
fi

# Built-in UARTs are discovered as COM1..COMk: start after them so none is renamed.
uarts=0
for type in /sys/class/tty/ttyS*/type; do
  [[ $(cat "$type" 2>/dev/null || echo 0) != 0 ]] && uarts=$((uarts + 1))
done
n=$((uarts + 1))
while [[ -e $map/COM$n || -L $map/COM$n ]]; do n=$((n + 1)); done
port="COM$n"

mkdir -p "$map"
log="$runtime/tavorel-modemsim-$(id -u)-$port.log"
"$binary" --port "$port" "$@" </dev/null >"$log" 2>&1 &
pid=$!

# Ready once it printed "COMn /dev/pts/N".
for _ in $(seq 100); do
  if read -r name device 2>/dev/null <"$log" && [[ $name == "$port" ]]; then
    echo "$pid $port" >"$state"
    say "no serial modem on this machine: simulated GSM modem started on $port ($device," \
      "pid $pid, log $log; stop it with: kill $pid)"
    echo "$port"
    exit 0
  fi
  if ! kill -0 "$pid" 2>/dev/null; then
    say "the simulated modem did not start:"
    cat "$log" >&2
    exit 1
  fi
  sleep 0.1
done
say "the simulated modem did not get ready in 10 s (log: $log)"
kill "$pid" 2>/dev/null || true
exit 1
