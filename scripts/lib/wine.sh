# shellcheck shell=bash
# Xvfb and Wine prefixes for cmake/wine-run and the scripts: a private X
# display, 32-bit prefixes with the settings the programs are tested with,
# and stopping only what was started here. Sourced, not run; the functions
# work with or without "set -e" in the caller.

# The settings of a prefix; bump the number when they change so that every
# prefix gets them (a template and its copies are made again).
korv_prefix_settings=5

korv_wine_env() {
  export WINEARCH=win32
  export WINEDEBUG=${KORV_WINEDEBUG:--all}
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
}

# A private Xvfb on a free display number; sets DISPLAY.
korv_xvfb_pid=""
korv_xvfb_start() {  # SCREEN (e.g. 1920x1080x24)
  local fdfile
  fdfile=$(mktemp) || return 1
  Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp -ac 3>"$fdfile" >/dev/null 2>&1 &
  korv_xvfb_pid=$!
  for _ in $(seq 1 200); do
    [ -s "$fdfile" ] && break
    sleep 0.05
  done
  if [ ! -s "$fdfile" ]; then
    rm -f "$fdfile"
    return 1
  fi
  DISPLAY=":$(head -n1 "$fdfile")"
  export DISPLAY
  rm -f "$fdfile"
}

korv_xvfb_stop() {
  if [ -n "$korv_xvfb_pid" ]; then
    kill "$korv_xvfb_pid" 2>/dev/null || true
    wait "$korv_xvfb_pid" 2>/dev/null || true
    korv_xvfb_pid=""
  fi
  return 0
}

# Ends the Wine server of WINEPREFIX and so every program in that prefix;
# other prefixes' programs run on.
korv_wine_stop() {
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
}

# What makes a prefix current: these settings and this Wine.
korv_prefix_stamp() {
  echo "settings $korv_prefix_settings, $(wine --version 2>/dev/null)"
}

# Makes PREFIX (WINEPREFIX when not given) once, or brings it up to date.
korv_prefix_init() {  # [PREFIX]
  local prefix=${1:-$WINEPREFIX} stamp
  stamp=$(korv_prefix_stamp)
  [ "$(cat "$prefix/.korv-stamp" 2>/dev/null)" = "$stamp" ] && return 0
  mkdir -p "$(dirname "$prefix")"
  (
    set +e
    flock 9
    [ "$(cat "$prefix/.korv-stamp" 2>/dev/null)" = "$stamp" ] && exit 0
    if [ ! -f "$prefix/.korv-ready" ]; then
      WINEPREFIX=$prefix wineboot -i >/dev/null 2>&1
      WINEPREFIX=$prefix wineserver -w
      touch "$prefix/.korv-ready"
    fi
    # Chinese UI text: let the dialog fonts fall back to a CJK font.
    for f in SimSun NSimSun "MS Shell Dlg" "MS Shell Dlg 2" Tahoma "楷体_GB2312" KaiTi; do
      WINEPREFIX=$prefix wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$f" /t REG_SZ /d "WenQuanYi Micro Hei" /f >/dev/null 2>&1
    done
    # Xvfb has no window manager: managed windows wait 2 s for it at every
    # hide. (A test window that injects F10 must swallow system keys, or
    # DefWindowProc enters the menu loop and the keys seem lost.)
    WINEPREFIX=$prefix wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
    WINEPREFIX=$prefix wineserver -w
    echo "$stamp" >"$prefix/.korv-stamp"
  ) 9>"$prefix.lock"
}

# Makes PREFIX a copy of TEMPLATE (made first when it is not). The Windows
# binaries, most of a prefix, are hard links (no program writes them; a new
# Wine or new settings make the template and its copies again); everything
# else is copied, so that no run changes the template.
korv_prefix_copy() {  # TEMPLATE PREFIX
  local template=$1 prefix=$2 stamp
  korv_prefix_init "$template" || return 1
  stamp=$(cat "$template/.korv-stamp")
  [ "$(cat "$prefix/.korv-stamp" 2>/dev/null)" = "$stamp" ] && return 0
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    [ "$(cat "$prefix/.korv-stamp" 2>/dev/null)" = "$stamp" ] && exit 0
    (
      # A template being made again is not copied half-made.
      flock -s 8
      rm -rf "$prefix" "$prefix.new"
      cp -al "$template" "$prefix.new" &&
        find "$prefix.new" -type f ! \( -name '*.dll' -o -name '*.exe' -o -name '*.drv' -o -name '*.sys' \
          -o -name '*.ocx' -o -name '*.cpl' -o -name '*.acm' -o -name '*.ax' -o -name '*.tlb' -o -name '*.nls' \
          -o -name '*.vxd' -o -name '*.msstyles' \) \
          -exec sh -c 'for f; do cp -p "$f" "$f.korv-copy" && mv -f "$f.korv-copy" "$f" || exit 1; done' sh {} + &&
        mv "$prefix.new" "$prefix"
    ) 8>"$template.lock"
  ) 9>"$prefix.lock"
}
