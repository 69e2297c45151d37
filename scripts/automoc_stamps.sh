# Sourced by the build scripts after "cmake -S ... -B BUILD".
#
# AUTOMOC runs moc again only when a header it scanned before has changed. A header added to a
# target's folder (or moved in from another folder) changes the target's autogen info at the
# configure step, but nothing makes moc look at it, so a warm tree links without its moc code
# while a clean clone builds. Where a target's autogen info is newer than the stamp of its last
# moc run, the stamp goes and moc runs again.
refresh_automoc_stamps() {
  local build=$1 info dir name stamp
  while IFS= read -r -d '' info; do
    dir=$(dirname "$info")                 # .../CMakeFiles/<target>_autogen.dir
    name=$(basename "$dir" .dir)           # <target>_autogen
    stamp="$(dirname "$(dirname "$dir")")/$name/timestamp"
    if [ -e "$stamp" ] && [ "$info" -nt "$stamp" ]; then
      rm -f "$stamp"
    fi
  done < <(find "$build" -path '*/CMakeFiles/*_autogen.dir/AutogenInfo.json' -print0)
}
