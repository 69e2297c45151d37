#!/usr/bin/env bash
# Takes the screenshots of the README and docs/screenshots.md from the built program on a virtual
# display, on a copy of the sample file and with a temporary HOME (your own settings and files are
# never touched):
#     docs/screenshots/hauptfenster.png    the main window
#     docs/screenshots/adressfenster.png   the address window (F2 on the first address) with the
#                                          list of "Anrede Text" open
#     docs/screenshots/optionen.png        "Extras" -> "Optionen..."
#     docs/screenshots/meldung.png         a message of several paragraphs (Ctrl+S on the sample file)
# QLM_SHOT_SIZE picks the screen size (default 1600x1000; 1024x768 shows the smallest layout).
# Uses build/release/quillmap when it exists, else build/asan/quillmap (QLM_PROGRAM overrides).
# QLM_SHOT_DISPLAY picks the display number (default :77).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

need=()
for tool in Xvfb:xvfb xdotool:xdotool xdpyinfo:x11-utils import:imagemagick convert:imagemagick; do
  command -v "${tool%%:*}" >/dev/null || need+=("${tool##*:}")
done
if ((${#need[@]})); then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${need[@]}"
fi

program=${QLM_PROGRAM:-}
if [ -z "$program" ]; then
  for candidate in "$root/build/release/quillmap" "$root/build/asan/quillmap"; do
    if [ -x "$candidate" ]; then program=$candidate; break; fi
  done
fi
[ -n "$program" ] && [ -x "$program" ] || { echo "Kein gebautes Programm gefunden (scripts/run.sh baut es)." >&2; exit 1; }
sample="$(dirname "$program")/Beispiel.qlmap"
[ -f "$sample" ] || { echo "Beispieldatei fehlt: $sample" >&2; exit 1; }

display=${QLM_SHOT_DISPLAY:-:77}
out="$root/docs/screenshots"
mkdir -p "$out"
home=$(mktemp -d)
xvfb_pid=""
program_pid=""
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$home"
}
trap cleanup EXIT

Xvfb "$display" -screen 0 "${QLM_SHOT_SIZE:-1600x1000}x24" -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

cp "$sample" "$home/Beispiel.qlmap"
# Without the tips of a first start: the help viewer would cover the main window.
mkdir -p "$home/.config/Quillmap"
printf '[Optionen]\nShowTips=0\n' >"$home/.config/Quillmap/Quillmap.cfg"
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share XDG_RUNTIME_DIR=$home
export ASAN_OPTIONS=detect_leaks=0
"$program" "$home/Beispiel.qlmap" >"$home/program.log" 2>&1 &
program_pid=$!

# The screen without the empty desktop around the windows (a virtual display has no window
# manager: the windows lie on a black background).
shot() {
  import -window root "$home/shot.png"
  convert "$home/shot.png" -trim +repage "$out/$1"
}

# The main window, once it shows the file.
main_window=$(timeout 60 xdotool search --sync --onlyvisible --name 'Beispiel\.qlmap' | head -n1)
[ -n "$main_window" ] || { echo "Das Hauptfenster erschien nicht; siehe $home/program.log" >&2; cat "$home/program.log" >&2; exit 1; }
sleep 2
shot hauptfenster.png

# The address window of the first address, with the list of "Anrede Text" open (Alt+D goes to
# the field, Alt+Down opens its list).
xdotool windowactivate --sync "$main_window" 2>/dev/null || xdotool windowfocus --sync "$main_window"
xdotool key --window "$main_window" F2
adr_window=$(timeout 30 xdotool search --sync --onlyvisible --name 'Adresse bearbeiten' | head -n1)
[ -n "$adr_window" ] || { echo 'Das Adressfenster erschien nicht.' >&2; exit 1; }
sleep 1
xdotool key alt+d
sleep 0.5
xdotool key alt+Down
sleep 1
shot adressfenster.png
xdotool key Escape
sleep 0.3
xdotool key Escape
timeout 10 bash -c "while xdotool search --onlyvisible --name 'Adresse bearbeiten' >/dev/null; do sleep 0.2; done" || true

# The options dialog from the menu "Extras" (its title is the fourth of the menu bar; the first
# letter of "Optionen..." chooses the item).
xdotool mousemove --window "$main_window" 165 9 click 1
sleep 0.7
xdotool key o
timeout 30 xdotool search --sync --onlyvisible --name '^Optionen' >/dev/null || { echo 'Der Optionen-Dialog erschien nicht.' >&2; exit 1; }
sleep 1
shot optionen.png
xdotool key Escape
sleep 1

# Saving the sample file ("Datei" -> "Speichern", the first menu) answers with a message of two
# paragraphs.
xdotool mousemove --window "$main_window" 24 9 click 1
sleep 0.7
xdotool key s
sleep 2
shot meldung.png
xdotool key Return
sleep 1
xdotool key Escape
echo "Bilder in $out: hauptfenster.png, adressfenster.png, optionen.png, meldung.png"
