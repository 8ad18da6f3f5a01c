# Sourced, not run: an apt of our own under build/, made from this machine's own apt
# sources, so that the build can fetch Debian source packages and another architecture's
# packages while the system's apt configuration (its lists, state, cache and architectures)
# is left exactly as it is.
#
#   private_apt DIR TYPE [ARCH]   TYPE is deb-src (apt-get source) or deb (apt-get download
#                                 and friends, for ARCH); fills the array apt_opts and runs
#                                 apt-get update into DIR.
#   debian_source DIR SRC VERSION DEST
#                                 Debian's source package SRC=VERSION, unpacked (with its
#                                 Debian patches applied) into DEST unless it is there.
#                                 Needs private_apt DIR deb-src first.

private_apt() {
  local dir="$1" type="$2" arch="${3:-}"
  rm -rf "$dir"
  mkdir -p "$dir"
  dir="$(cd "$dir" && pwd)"
  mkdir -p "$dir/parts" "$dir/prefs" "$dir/lists/partial" "$dir/cache/archives/partial" "$dir/state"
  : >"$dir/sources.list"
  : >"$dir/state/status"
  local f
  shopt -s nullglob
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    # One-line entries: typed TYPE, without an arch= option (it would keep ARCH out).
    sed -n -E -e "/^[[:space:]]*deb[[:space:]]/!d" -e "s/^[[:space:]]*deb([[:space:]])/$type\\1/" \
      -e 's/arch=[^] ]*//' -e 's/\[[[:space:]]*\]//' -e p "$f" >>"$dir/sources.list"
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    # deb822: every enabled stanza whose types include deb, typed TYPE instead (and without
    # an Architectures line, which would keep another architecture out).
    awk -v type="$type" 'BEGIN { RS=""; ORS="\n\n" }
         { enabled = ($0 !~ /(^|\n)Enabled:[ \t]*no/)
           if (enabled && $0 ~ /(^|\n)Types:[^\n]*(^|[ \t])deb([ \t]|\n|$)/) {
             sub(/(^|\n)Types:[^\n]*/, "\nTypes: " type)
             gsub(/(^|\n)Architectures:[^\n]*/, "")
             print } }' "$f" >"$dir/parts/$(basename "$f")"
  done
  shopt -u nullglob
  apt_opts=(
    -o "Dir::Etc::SourceList=$dir/sources.list"
    -o "Dir::Etc::SourceParts=$dir/parts"
    -o "Dir::Etc::Preferences=$dir/prefs/none"
    -o "Dir::Etc::PreferencesParts=$dir/prefs"
    -o "Dir::State=$dir/state"
    -o "Dir::State::Lists=$dir/lists"
    -o "Dir::State::status=$dir/state/status"
    -o "Dir::Cache=$dir/cache"
    -o "Dir::Cache::archives=$dir/cache/archives"
    -o "APT::Sandbox::User=root"
  )
  if [ -n "$arch" ]; then
    apt_opts+=(-o "APT::Architecture=$arch" -o "APT::Architectures::=$arch")
  fi
  apt-get "${apt_opts[@]}" update -qq
}

debian_source() {
  local dir="$1" src="$2" version="$3" dest="$4"
  [ -d "$dest" ] && return 0
  mkdir -p "$(dirname "$dest")"
  local tmp unpacked
  tmp="$(mktemp -d "$(dirname "$dest")/.fetch.XXXXXX")"
  (cd "$tmp" && apt-get "${apt_opts[@]}" source -qq "$src=$version" >/dev/null)
  unpacked="$(find "$tmp" -mindepth 1 -maxdepth 1 -type d | head -n 1)"
  [ -n "$unpacked" ] || { echo "apt-get source $src=$version unpacked nothing" >&2; return 1; }
  mv "$unpacked" "$dest"
  rm -rf "$tmp"
}
