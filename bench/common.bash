# Shared by the bench/*.sh drivers (sourced, not run): timing, medians and ratios, reading the programs' lines of
# figures, and failing when a precondition does not hold.
now() { echo "$EPOCHREALTIME"; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f\n", b - a }'; }
median() { printf '%s\n' "$@" | sort -g | sed -n "$(( ($# + 1) / 2 ))p"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f\n", a / b }'; }
# field NAME LINE: the word after NAME in one of the programs' lines of figures ("seconds 1.2 files 3 ...").
field() { awk -v name="$1" '{ for (i = 1; i < NF; i++) if ($i == name) { print $(i + 1); exit } }' <<<"$2"; }
# A benchmark whose precondition does not hold measured something else: it says what and stops.
fail() { echo "FAILED: $*" >&2; exit 1; }
