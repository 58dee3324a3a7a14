#!/usr/bin/env bash
# Checks the Debian packages as a user meets them. Builds them from the
# normal tree (scripts/package.sh), checks their contents, runs
# desktop-file-validate, appstreamcli and lintian, installs them with
# dpkg -i, runs the installed vidorra-cli against the demo sites started by
# vidorra-demo, opens the installed program offscreen as a user whose home
# is a fresh folder and signs in with "记住密码" ticked (the remembered
# account must land in that home and nothing under /usr may change), starts
# it again to find the account remembered, opens it as another, unprivileged
# user (a system account made for the check when missing) who must not see
# that account, opens a wrapped thunder:// link through the desktop (gio
# open in a session of its own: the bus starts the program from its D-Bus
# service file and the link lands in the link list), then removes both
# packages and checks that no file of them is left. Run as root (dpkg,
# setpriv).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

fail() { echo "package check: $*" >&2; exit 1; }
step() { echo "== package check: $* =="; }

demo_pid=
homes=()
other_user=vidorra-check
made_user=
cleanup() {
  if [[ -n $demo_pid ]]; then kill "$demo_pid" 2>/dev/null || true; wait "$demo_pid" 2>/dev/null || true; fi
  for h in "${homes[@]}"; do rm -rf "$h"; done
  if [[ -n $made_user ]]; then userdel "$other_user" >/dev/null 2>&1 || true; fi
  if [[ $(dpkg-query -W -f='${Status}' vidorra 2>/dev/null) == *"ok installed"* ]]; then
    dpkg --purge vidorra-demo vidorra >/dev/null 2>&1 || true
  fi
}
trap cleanup EXIT

step "building the packages"
start=$(date +%s)
bash scripts/package.sh
echo "packages built in $(($(date +%s) - start)) s"
version=$(sed -n 's/^project(Vidorra VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
main_deb=$root/build/packages/vidorra_${version}_amd64.deb
demo_deb=$root/build/packages/vidorra-demo_${version}_amd64.deb
[[ -f $main_deb && -f $demo_deb ]] || fail "expected $main_deb and $demo_deb"
id=io.github.vidorra.Vidorra

step "contents"
contents() { dpkg-deb -c "$1" | awk '{ print $6 }' | sed 's|^\./|/|; s|/$||'; }
main_files=$(contents "$main_deb")
demo_files=$(contents "$demo_deb")
expected_main=(/usr/lib/vidorra/Vidorra /usr/lib/vidorra/vidorra-cli /usr/lib/vidorra/Ostrel.so
  /usr/lib/vidorra/purview.so /usr/lib/vidorra/libvidorra_net.so /usr/lib/vidorra/settings.ini
  /usr/lib/vidorra/Data.dll /usr/bin/vidorra /usr/bin/vidorra-cli /usr/share/applications/$id.desktop
  /usr/share/metainfo/$id.metainfo.xml /usr/share/dbus-1/services/$id.service /usr/share/icons/hicolor/scalable/apps/$id.svg
  /usr/share/man/man1/vidorra.1.gz /usr/share/man/man1/vidorra-cli.1.gz /usr/share/doc/vidorra/copyright
  /usr/share/doc/vidorra/changelog.gz)
for size in 16 22 24 32 48 64 128 256; do expected_main+=(/usr/share/icons/hicolor/${size}x${size}/apps/$id.png); done
for f in "${expected_main[@]}"; do grep -qxF "$f" <<<"$main_files" || fail "vidorra lacks $f"; done
for f in /usr/lib/vidorra/vidorra-demo-sites /usr/bin/vidorra-demo /usr/bin/vidorra-demo-sites \
  /usr/share/doc/vidorra-demo/copyright /usr/share/man/man1/vidorra-demo.1.gz; do
  grep -qxF "$f" <<<"$demo_files" || fail "vidorra-demo lacks $f"
done
# An installed program keeps each user's files in that user's home.
! grep -q '/portable$' <<<"$main_files$demo_files" || fail "a package holds the portable marker"
! grep -qE '/(configure\.ini|tests?)(/|$)' <<<"$main_files" || fail "a package holds files of a build or a run"
[[ $(dpkg-deb -f "$main_deb" Depends) == *libqt6widgets6* ]] || fail "vidorra's dependencies were not computed"
# A Wayland session runs the program natively only with Qt's wayland platform.
[[ $(dpkg-deb -f "$main_deb" Recommends) == *qt6-wayland* ]] || fail "vidorra does not recommend qt6-wayland"
[[ $(dpkg-deb -f "$demo_deb" Depends) == *"vidorra (= $version)"* ]] || fail "vidorra-demo does not depend on vidorra"

step "desktop-file-validate, appstreamcli, lintian"
unpacked=$(mktemp -d); homes+=("$unpacked")
dpkg-deb -x "$main_deb" "$unpacked"
desktop-file-validate "$unpacked/usr/share/applications/$id.desktop"
appstreamcli validate --no-net "$unpacked/usr/share/metainfo/$id.metainfo.xml"
lintian_rc=0
lintian --fail-on error "$main_deb" "$demo_deb" >"$unpacked/lintian.txt" 2>&1 || lintian_rc=$?
grep -v 'running with root privileges' "$unpacked/lintian.txt" || true
((lintian_rc == 0)) || fail "lintian found errors"

step "installing with dpkg -i"
if [[ $(dpkg-query -W -f='${Status}' vidorra 2>/dev/null) == *"ok installed"* ]]; then
  dpkg --purge vidorra-demo vidorra >/dev/null
fi
[[ ! -e /usr/lib/vidorra ]] || fail "/usr/lib/vidorra exists before the install"
dpkg -i "$main_deb" "$demo_deb" >/dev/null
installed=$(dpkg -L vidorra vidorra-demo)

# A user of their own: a fresh home, nothing of the build's environment.
new_home() {
  local h
  h=$(mktemp -d "${TMPDIR:-/tmp}/vidorra-home-XXXXXX")
  homes+=("$h")
  echo "$h"
}
# run_as_user replaces the calling (sub)shell with the command, so a command
# started with & is the process $! names: killing it stops the demo sites
# themselves, not only a shell around them. A home that root does not own
# is an unprivileged user's: the command runs as that user (setpriv), so a
# file the program cannot read or write as a user shows as a failure.
run_as_user() {
  local h=$1 switch=()
  shift
  if [[ $(stat -c %u "$h") != 0 ]]; then
    switch=(setpriv --reuid="$(stat -c %u "$h")" --regid="$(stat -c %g "$h")" --clear-groups)
  fi
  exec "${switch[@]}" env -i PATH=/usr/bin:/bin HOME="$h" XDG_RUNTIME_DIR="$h/run" LANG=C.UTF-8 \
    QT_QPA_PLATFORM=offscreen "$@"
}
as_user() { (run_as_user "$@"); }
user=$(new_home)
mkdir -m 700 "$user/run"

step "vidorra-demo and the installed vidorra-cli"
run_as_user "$user" vidorra-demo >"$user/sites.txt" 2>"$user/demo.txt" &
demo_pid=$!
for _ in $(seq 200); do
  [[ $(wc -l <"$user/sites.txt") -ge 3 ]] && break
  kill -0 "$demo_pid" 2>/dev/null || { cat "$user/demo.txt" >&2; fail "vidorra-demo did not start"; }
  sleep 0.05
done
[[ $(wc -l <"$user/sites.txt") -ge 3 ]] || fail "vidorra-demo did not start in time"
member_site=$(sed -n 2p "$user/sites.txt")
grep -qxF "MemberSiteBase=$member_site" <<<"$(tr -d '\r' <"$user/.config/vidorra/settings.ini")" ||
  fail "vidorra-demo did not point the user's settings at the member site"
categories=$(as_user "$user" vidorra-cli categories) || fail "vidorra-cli categories failed"
[[ -n $categories ]] || fail "vidorra-cli categories printed nothing"
list=$(as_user "$user" vidorra-cli list --category 7) || fail "vidorra-cli list failed"
rows=$(grep -c '/Soft/73/' <<<"$list" || true)
((rows > 0)) || fail "vidorra-cli list found no rows on the demo site"
as_user "$user" vidorra-cli links --url /Soft/73/7300105.html --format aria2 --output "$user/links.txt"
grep -q '^http://127.0.0.1' "$user/links.txt" || fail "vidorra-cli links wrote no address"

step "the installed program, signing in with 记住密码 ticked"
# The window driver plugin where any user can read it (the build tree may
# lie in a folder only root can enter).
plugins=$(mktemp -d "${TMPDIR:-/tmp}/vidorra-plugins-XXXXXX")
homes+=("$plugins")
cp -r "$root/build/tests/qtplugins/." "$plugins/"
chmod -R a+rX "$plugins"
drive() {
  local h=$1 mode=$2 report=$1/report-$2
  as_user "$h" QT_PLUGIN_PATH="$plugins" QT_QPA_GENERIC_PLUGINS=vidorra-window-driver \
    VIDORRA_DRIVE="$mode" VIDORRA_DRIVE_ACCOUNT=vmember4 VIDORRA_DRIVE_PASSWORD=lv4pass \
    VIDORRA_DRIVE_REPORT="$report" timeout 120 vidorra >"$h/program-$mode.txt" 2>&1 ||
    { cat "$h/program-$mode.txt" >&2; fail "the program ended badly ($mode)"; }
  [[ -f $report ]] || fail "the window driver wrote no report ($mode)"
  ! grep -q '^error=' "$report" || { cat "$report" >&2; fail "the window driver failed ($mode)"; }
  cat "$report"
}
grep -qx 'button=注销' <<<"$(drive "$user" signin)" || fail "the sign-in did not succeed"
store=$user/.local/share/vidorra/Data.dll
[[ -f $store ]] || fail "the remembered account is not in the user's home"
[[ $(stat -c %a "$store") == 600 ]] || fail "the user's store is not mode 0600"
grep -q '^RememberPassword=1' "$user/.local/share/vidorra/configure.ini" || fail "记住密码 was not saved"
# Nothing under /usr changed, and no file was added to the program directory.
changed=$(dpkg --verify vidorra vidorra-demo)
[[ -z $changed ]] || fail "installed files changed: $changed"
extra=$(comm -13 <(grep '^/usr/lib/vidorra' <<<"$installed" | sort) <(find /usr/lib/vidorra | sort))
[[ -z $extra ]] || fail "the program wrote into its directory: $extra"

step "the next start, and another user"
again=$(drive "$user" look)
grep -qx 'account=vmember4' <<<"$again" && grep -qx 'remember=1' <<<"$again" ||
  fail "the account was not remembered at the next start: $again"
# Another user: an unprivileged account (not root with another home), so
# that a permission mistake in the program's files shows.
if ! id "$other_user" >/dev/null 2>&1; then
  useradd --system --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$other_user"
  made_user=1
fi
other=$(new_home)
mkdir -m 700 "$other/run"
chown -R "$other_user:$other_user" "$other"
[[ $(stat -c %u "$other") != 0 ]] || fail "the other user is root"
grep -qx 'account=' <<<"$(drive "$other" look)" || fail "another user sees the remembered account"
other_store=$other/.local/share/vidorra/Data.dll
[[ $(stat -c '%U %a' "$other_store") == "$other_user 600" ]] ||
  fail "the other user's store is not theirs alone: $(stat -c '%U %a' "$other_store" 2>&1)"

step "a wrapped link opened through the desktop (gio open, D-Bus activation)"
# gio asks the session bus to open the link with the desktop entry's
# program; the bus starts the installed program from its service file, in
# the session's environment (the window driver's included), and hands it
# the link.
linker=$(new_home)
mkdir -m 700 "$linker/run"
link="thunder://$(printf 'AA%sZZ' 'http://127.0.0.1:9/pub/check-package.zip' | base64 -w0)"
as_user "$linker" QT_PLUGIN_PATH="$plugins" QT_QPA_GENERIC_PLUGINS=vidorra-window-driver VIDORRA_DRIVE=links \
  VIDORRA_DRIVE_REPORT="$linker/report-links" timeout 120 dbus-run-session -- sh -c '
    gio open "$1" || exit 1
    for _ in $(seq 600); do [ -s "$2" ] && break; sleep 0.1; done
    # The program closes its window after the report; it ends with the session.
    for _ in $(seq 100); do pgrep -f "^/usr/bin/vidorra" >/dev/null || break; sleep 0.1; done
    [ -s "$2" ]' sh "$link" "$linker/report-links" >"$linker/gio.txt" 2>&1 ||
  { cat "$linker/gio.txt" "$linker/report-links" >&2 2>/dev/null; fail "gio open did not bring the link to the program"; }
grep -qx 'item=check-package.zip 1' "$linker/report-links" ||
  { cat "$linker/report-links" >&2; fail "the link opened through the desktop is not ticked in the link list"; }

kill "$demo_pid"
wait "$demo_pid" 2>/dev/null || true
demo_pid=
! pgrep -f '^/usr/lib/vidorra/' >/dev/null || fail "a program of the package still runs after its stop"

step "removing the packages"
dpkg --purge vidorra-demo vidorra >/dev/null
left=()
while read -r f; do
  [[ -z $f || $f == / || $f == /usr || $f =~ ^/usr/(bin|lib|share)(/(applications|dbus-1|dbus-1/services|doc|icons|icons/hicolor.*|man|man/man1|metainfo|lintian|lintian/overrides))?$ ]] && continue
  [[ -e $f || -L $f ]] && left+=("$f")
done <<<"$installed"
((${#left[@]} == 0)) || fail "left behind after removal: ${left[*]}"
echo "package check passed: installed size $(dpkg-deb -f "$main_deb" Installed-Size) KiB (vidorra)," \
  "$(dpkg-deb -f "$demo_deb" Installed-Size) KiB (vidorra-demo)"
