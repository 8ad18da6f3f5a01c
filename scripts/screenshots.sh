#!/usr/bin/env bash
# Renders the game's main screens headless to PNG files in OUT (default: screenshots/).
#   scripts/screenshots.sh [PULSORA_BINARY] [OUT] [WxH] [LANG] [SAFE_TOP]
# e.g. scripts/screenshots.sh build/release/pulsora shots-es 1080x2400 es 84 for a tall
# phone with a notch in Spanish.
set -euo pipefail
bin="${1:-build/release/pulsora}"
out="${2:-screenshots}"
size="${3:-540x960}"
lang="${4:-en}"
safe="${5:-0}"
mkdir -p "$out"
data="$(mktemp -d)"
trap 'rm -rf "$data"' EXIT
export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-dummy}"

gm='"path":"GameManager","behaviour":"Sc_GameManager"'
play='"path":"Gameplay","behaviour":"Sc_Gameplay"'
run() { "$bin" --headless --script - --data-dir "$data" --seed 7 --screen "$size" --lang "$lang" --safe-top "$safe" --date 2027-01-03 >/dev/null; }

# A player who has been through the tutorial once, so games start straight away.
setup() {
  echo "{\"cmd\":\"set\",$gm,\"field\":\"tut\",\"value\":true}"
  echo "{\"cmd\":\"set\",$gm,\"field\":\"tut2\",\"value\":true}"
  echo "{\"cmd\":\"set\",$gm,\"field\":\"recordC\",\"value\":1250}"
  echo "{\"cmd\":\"set\",$gm,\"field\":\"recordE\",\"value\":480}"
}

{ echo '{"cmd":"frames","n":40}'; echo "{\"cmd\":\"screenshot\",\"path\":\"$out/main.png\"}"; } | run

for mode in classic expert; do
  flag=false; [ "$mode" = expert ] && flag=true
  {
    setup
    echo "{\"cmd\":\"call\",$gm,\"op\":\"GoToGame\",\"args\":[$flag]}"
    echo '{"cmd":"frames","n":2}'
    # Half a minute of play with a few spheres cleared by taps on their colour.
    echo '{"cmd":"seconds","s":30}'
    echo "{\"cmd\":\"screenshot\",\"path\":\"$out/$mode.png\"}"
  } | run
done

# A hazard: the 181st sphere since the game began brings one on.
{
  setup
  echo "{\"cmd\":\"call\",$gm,\"op\":\"GoToGame\",\"args\":[false]}"
  echo '{"cmd":"seconds","s":12}'
  echo "{\"cmd\":\"set\",$play,\"field\":\"chaz\",\"value\":181}"
  echo '{"cmd":"seconds","s":1.2}'
  echo "{\"cmd\":\"screenshot\",\"path\":\"$out/hazard.png\"}"
} | run

# The end screen: ten spheres of one colour.
{
  setup
  echo "{\"cmd\":\"call\",$gm,\"op\":\"GoToGame\",\"args\":[false]}"
  echo '{"cmd":"frames","n":2}'
  echo "{\"cmd\":\"set\",$play,\"field\":\"puntos\",\"value\":1380}"
  for i in $(seq 1 10); do echo "{\"cmd\":\"call\",$play,\"op\":\"DuplicateCircle\",\"args\":[[0,0,2],3]}"; done
  echo '{"cmd":"seconds","s":5}'
  echo "{\"cmd\":\"screenshot\",\"path\":\"$out/end.png\"}"
} | run

# The daily game raced against the day's best (its score by second as the server gives
# it), then its end card, which says where it slipped.
race='"path":"HUD/Carrera","behaviour":"Sc_Carrera"'
{
  setup
  echo "{\"cmd\":\"call\",$gm,\"op\":\"PlayDaily\"}"
  echo '{"cmd":"frames","n":2}'
  echo "{\"cmd\":\"set\",$race,\"field\":\"mejor\",\"value\":[$(seq -s, 0 40 4000)]}"
  echo "{\"cmd\":\"set\",$race,\"field\":\"mejorReplay\",\"value\":\"best\"}"
  echo '{"cmd":"seconds","s":20}'
  echo "{\"cmd\":\"screenshot\",\"path\":\"$out/race.png\"}"
  for i in $(seq 1 10); do echo "{\"cmd\":\"call\",$play,\"op\":\"DuplicateCircle\",\"args\":[[0,0,2],3]}"; done
  echo '{"cmd":"seconds","s":5}'
  echo "{\"cmd\":\"screenshot\",\"path\":\"$out/race-end.png\"}"
} | run
# The leaderboard screen after two reported records.
{
  echo '{"cmd":"service","leaderboard":{"signin":"success"}}'
  echo '{"cmd":"frames","n":3}'
  for s in 1380 1250 980 640; do echo "{\"cmd\":\"call\",$gm,\"op\":\"ReportarScore\",\"args\":[$s,false]}"; done
  echo "{\"cmd\":\"call\",$gm,\"op\":\"ShowLeaderboard\"}"
  echo '{"cmd":"frames","n":20}'
  echo "{\"cmd\":\"screenshot\",\"path\":\"$out/leaderboard.png\"}"
} | run

# The menus: settings, Extras, the daily card and yesterday's board, shop, skins with the
# unlock question, records, how to play, the recorder; and in a game the pause panel.
signin='{"cmd":"service","privacy":"not_eea"}'
# A player of some habit: a streak of five days, a best of nine, yesterday's game played.
echo '{"best":9,"check":"526b8f68c4e4179b","games":23,"ranked":[["2026-12-22","2026-12-26"],["2026-12-29","2027-01-02"]],"spent":"2027-01-02"}' >"$data/daily.json"
{
  setup
  echo "$signin"; echo '{"cmd":"frames","n":3}'; echo '{"cmd":"service","leaderboard":{"signin":"success"}}'
  echo '{"cmd":"tap","path":"Canvas/AjustesBtn"}'; echo '{"cmd":"frames","n":30}'
  echo "{\"cmd\":\"screenshot\",\"path\":\"$out/settings.png\"}"
  echo '{"cmd":"key","key":"escape"}'; echo '{"cmd":"tap","path":"Canvas/Menu/ExtrasBtn"}'; echo '{"cmd":"frames","n":30}'
  echo "{\"cmd\":\"screenshot\",\"path\":\"$out/extras.png\"}"
  echo '{"cmd":"tap","path":"Canvas/Especiales/Cerrar"}'; echo '{"cmd":"tap","path":"Canvas/Menu/DiarioBtn"}'; echo '{"cmd":"frames","n":30}'
  echo "{\"cmd\":\"screenshot\",\"path\":\"$out/daily.png\"}"
  echo '{"cmd":"tap","path":"Canvas/Diario/Ayer"}'; echo '{"cmd":"frames","n":30}'
  echo "{\"cmd\":\"screenshot\",\"path\":\"$out/daily-yesterday.png\"}"
} | run
# Carrying the progress: a code being typed on the redeeming panel, opened from settings.
{
  setup
  echo '{"cmd":"tap","path":"Canvas/AjustesBtn"}'; echo '{"cmd":"frames","n":30}'
  echo '{"cmd":"tap","path":"Canvas/PanelAjustes/Traspaso/Usar"}'; echo '{"cmd":"frames","n":30}'
  for k in k 7 m q 2 x; do echo "{\"cmd\":\"key\",\"key\":\"$k\"}"; done; echo '{"cmd":"frames","n":2}'
  echo "{\"cmd\":\"screenshot\",\"path\":\"$out/redeem.png\"}"
} | run
for scene in Shop Unlockables Records Tutorial Customs; do
  {
    setup
    echo "{\"cmd\":\"load\",\"scene\":\"$scene\"}"; echo '{"cmd":"frames","n":30}'
    echo "{\"cmd\":\"screenshot\",\"path\":\"$out/$scene.png\"}"
    if [ "$scene" = Unlockables ]; then
      echo '{"cmd":"call","path":"UnlockManager","behaviour":"Sc_UnlockManager","op":"Clicked","args":[3]}'
      echo '{"cmd":"frames","n":30}'; echo "{\"cmd\":\"screenshot\",\"path\":\"$out/unlock.png\"}"
    fi
  } | run
done
{
  setup
  echo "{\"cmd\":\"call\",$gm,\"op\":\"GoToGame\",\"args\":[false]}"; echo '{"cmd":"frames","n":30}'
  echo '{"cmd":"key","key":"escape"}'; echo '{"cmd":"frames","n":30}'
  echo "{\"cmd\":\"screenshot\",\"path\":\"$out/pause.png\"}"
} | run

ls "$out"
