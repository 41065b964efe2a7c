# Stages of the test command, sourced by tools/test-all. A stage's whole
# output goes to LOGDIR/SLUG.log; what it shows is one line with its counts and
# time, its skips with their reasons, and its whole output only when it fails.
# A stage reports its counts in its last line, `N passed, N failed` with
# `, N skipped` after it when something was skipped, and each skip before it
# as a line `skipped: WHAT: WHY`; lines `note: TEXT` are shown as well. A stage
# whose output does not end in counts is one check, passed or failed by its
# exit status.
#
#   stage_init LOGDIR
#   stage SLUG NAME COMMAND...      runs COMMAND; returns 0 when it passed
#   stage_skip NAME WHY             a stage that does not run, and why
#   stage_add [--pool POOL] SLUG NAME NEEDS COMMAND...
#                                   a stage for stage_run: it runs once every
#                                   stage whose slug NEEDS lists (blank
#                                   separated, "" for none) has passed, and is
#                                   skipped, with the reason, when one did not;
#                                   stages of one POOL never run side by side
#                                   (the builds: each takes every core)
#   stage_run                       runs the stages added, side by side as
#                                   their needs allow; each one's line (and
#                                   its output when it failed) is shown whole
#                                   when it ends
#   stage_total                     prints the last line over all stages;
#                                   returns 1 when anything failed
#   ctest_stage BUILD JOBS ARGS...  ctest in BUILD, ending in the counts line
#   gtest_counts [--failed] FILE... the skips and the counts line of the
#                                   GoogleTest runs whose output the files hold

stage_init() {
  stage_logs="$1"
  mkdir -p "$stage_logs"
  rm -f "$stage_logs"/*.log
  stage_passed=0
  stage_failed=0
  stage_skipped=0
  stage_slugs=()
  declare -gA stage_names=() stage_needs=() stage_pools=() stage_commands=() stage_states=() stage_began=()
  declare -gA stage_of_pid=()
}

stage() {
  local slug="$1" name="$2"
  shift 2
  local start=$SECONDS status=0
  _stage_exec "$slug" "$@" || status=$?
  _stage_report "$slug" "$name" "$status" $((SECONDS - start))
}

# Runs COMMAND with its whole output in SLUG's log; its status is COMMAND's.
_stage_exec() {
  local log="$stage_logs/$1.log"
  shift
  # A subshell: a stage that exits or changes directory ends only itself.
  ("$@") >"$log" 2>&1 </dev/null
}

# Shows the line of a stage that ended with STATUS after TOOK seconds, and
# adds its counts; returns 0 when it passed.
_stage_report() {
  local slug="$1" name="$2" status="$3" took="$4"
  local log="$stage_logs/$slug.log"
  local last passed failed skipped=0
  last="$(tr -d '\r' <"$log" | grep -v '^[[:space:]]*$' | tail -n 1)"
  if [[ $last =~ ^([0-9]+)\ passed,\ ([0-9]+)\ failed(,\ ([0-9]+)\ skipped)?$ ]]; then
    passed=${BASH_REMATCH[1]}
    failed=${BASH_REMATCH[2]}
    skipped=${BASH_REMATCH[4]:-0}
    # A stage that ends badly has at least its own failure to count.
    if [ "$status" -ne 0 ] && [ "$failed" -eq 0 ]; then failed=1; fi
    if [ "$status" -eq 0 ] && [ "$failed" -ne 0 ]; then status=1; fi
    local counts="$passed passed, $failed failed"
    [ "$skipped" -ne 0 ] && counts+=", $skipped skipped"
  elif [ "$status" -eq 0 ]; then
    passed=1 failed=0
    local counts="passed"
  else
    passed=0 failed=1
    local counts="failed"
  fi
  stage_passed=$((stage_passed + passed))
  stage_failed=$((stage_failed + failed))
  stage_skipped=$((stage_skipped + skipped))
  if [ "$status" -ne 0 ]; then
    cat "$log"
    echo "== $name: $counts, exit status $status ($took s); its whole output is in $log"
  else
    echo "== $name: $counts ($took s)"
  fi
  grep -E '^(skipped|note): ' "$log" || true
  return $((status != 0))
}

stage_add() {
  local pool=""
  if [ "$1" = --pool ]; then
    pool="$2"
    shift 2
  fi
  local slug="$1"
  stage_slugs+=("$slug")
  stage_names[$slug]="$2"
  stage_needs[$slug]="$3"
  stage_pools[$slug]="$pool"
  shift 3
  stage_commands[$slug]="$(printf '%q ' "$@")"
  stage_states[$slug]=waiting
}

# Why SLUG cannot run, or nothing when all it needs has passed; returns 1
# while something it needs has still to end.
_stage_blocked() {
  local need
  for need in ${stage_needs[$1]}; do
    case "${stage_states[$need]:-}" in
      passed) ;;
      failed) echo "the ${stage_names[$need]} failed" && return 0 ;;
      skipped) echo "the ${stage_names[$need]} did not run" && return 0 ;;
      "") echo "no stage $need was added" && return 0 ;;
      *) return 1 ;;
    esac
  done
}

stage_run() {
  local running=0 slug why pid status changed
  while :; do
    # Start or skip what can be, until nothing changes: a skip may skip more.
    changed=1
    while [ "$changed" -eq 1 ]; do
      changed=0
      for slug in "${stage_slugs[@]}"; do
        [ "${stage_states[$slug]}" = waiting ] || continue
        why="$(_stage_blocked "$slug")" || continue
        if [ -n "$why" ]; then
          stage_skip "${stage_names[$slug]}" "$why"
          stage_states[$slug]=skipped
          changed=1
          continue
        fi
        if [ -n "${stage_pools[$slug]}" ] && _stage_pool_busy "${stage_pools[$slug]}"; then continue; fi
        eval "_stage_exec $slug ${stage_commands[$slug]}" &
        stage_of_pid[$!]="$slug"
        stage_began[$slug]=$SECONDS
        stage_states[$slug]=running
        running=$((running + 1))
        changed=1
      done
    done
    [ "$running" -gt 0 ] || break
    status=0 pid=""
    wait -n -p pid || status=$?
    if [ -z "$pid" ]; then
      echo "== the stage runner lost its stages (wait status $status)"
      stage_failed=$((stage_failed + 1))
      return 1
    fi
    slug="${stage_of_pid[$pid]:-}"
    [ -n "$slug" ] || continue
    running=$((running - 1))
    if _stage_report "$slug" "${stage_names[$slug]}" "$status" $((SECONDS - stage_began[$slug])); then
      stage_states[$slug]=passed
    else
      stage_states[$slug]=failed
    fi
  done
}

_stage_pool_busy() {
  local slug
  for slug in "${stage_slugs[@]}"; do
    [ "${stage_states[$slug]}" = running ] && [ "${stage_pools[$slug]}" = "$1" ] && return 0
  done
  return 1
}

stage_skip() {
  stage_skipped=$((stage_skipped + 1))
  echo "== $1: skipped: $2"
}

stage_total() {
  local line="$stage_passed passed, $stage_failed failed"
  [ "$stage_skipped" -ne 0 ] && line+=", $stage_skipped skipped"
  echo "$line"
  [ "$stage_failed" -eq 0 ]
}

# The suite in BUILD through ctest, its output as it comes, then a skip line
# for each test that did not run, with the reason the test gave, and the counts.
ctest_stage() {
  local build jobs="$2"
  build="$(cd "$1" && pwd)" || return 1
  shift 2
  local junit="$build/Testing/stage-junit.xml" status=0
  mkdir -p "$build/Testing"
  rm -f "$junit"
  (cd "$build" && ctest --output-on-failure -j"$jobs" --output-junit "$junit" "$@") || status=$?
  local summary total failed skipped
  summary="$(cd "$build" && ctest -N "$@" | sed -n 's/^Total Tests: *//p')"
  [ -f "$junit" ] || { echo "ctest wrote no results"; return 1; }
  # A skipped GoogleTest test says "FILE:LINE: Skipped" and its reason on
  # the next line; the name loses GoogleTest's parameter comment.
  awk '
    /<testcase / {
      name = $0; sub(/.*<testcase name="/, "", name); sub(/".*/, "", name); sub(/  # .*/, "", name)
      notrun = ($0 ~ /status="notrun"/); why = ""; next_is_why = 0
    }
    notrun && next_is_why { why = $0; next_is_why = 0 }
    notrun && /: Skipped$/ { next_is_why = 1 }
    notrun && /<\/testcase>/ {
      if (why == "" || why ~ /^\[  SKIPPED \]/) why = "it gave no reason"
      gsub(/&lt;/, "<", why); gsub(/&gt;/, ">", why); gsub(/&quot;/, "\"", why); gsub(/&apos;/, "'"'"'", why)
      gsub(/&amp;/, "\\&", why)
      print "skipped: " name ": " why
      notrun = 0
    }
  ' "$junit"
  total="${summary:-0}"
  failed="$(grep -c 'status="fail"' "$junit" || true)"
  skipped="$(grep -c 'status="notrun"' "$junit" || true)"
  if [ "$status" -ne 0 ] && [ "$failed" -eq 0 ]; then failed=1; fi
  local line="$((total - failed - skipped)) passed, $failed failed"
  [ "$skipped" -ne 0 ] && line+=", $skipped skipped"
  echo "$line"
  return "$status"
}

# The output of GoogleTest runs (LF or Wine's CR LF): a skip line for each
# skipped test with the reason it gave, then the counts over all of them. A
# run that ended before its summary is one failure; with --failed, the counts
# show at least one, for a run that failed otherwise.
gtest_counts() {
  local at_least=0
  if [ "${1:-}" = --failed ]; then
    at_least=1
    shift
  fi
  local file
  for file in "$@"; do
    tr -d '\r' <"$file"
    # Each file ends its own run, even when its last line is cut.
    echo
    echo "[ END OF RUN ]"
  done | awk -v at_least="$at_least" '
    /^\[ RUN      \] / { why = ""; next_is_why = 0 }
    next_is_why { why = $0; next_is_why = 0 }
    /: Skipped$/ { next_is_why = 1 }
    /^\[  SKIPPED \] .* \([0-9]+ ms\)$/ {
      name = $0; sub(/^\[  SKIPPED \] /, "", name); sub(/ \([0-9]+ ms\)$/, "", name)
      print "skipped: " name ": " (why == "" ? "it gave no reason" : why)
    }
    /^\[==========\] [0-9]+ tests? from .* ran\./ { summary = 1 }
    summary && /^\[  PASSED  \] [0-9]+ tests?\.$/ { passed += $4 }
    summary && /^\[  FAILED  \] [0-9]+ tests?, listed below:$/ { failed += $4 }
    summary && /^\[  SKIPPED \] [0-9]+ tests?, listed below:$/ { skipped += $4 }
    /^\[ END OF RUN \]$/ { if (!summary) failed++; summary = 0 }
    END {
      if (failed < at_least) failed = at_least
      printf "%d passed, %d failed", passed, failed
      if (skipped) printf ", %d skipped", skipped
      printf "\n"
    }'
}
