// Other users of this machine, for tests of whose files the program takes
// and where it writes: files planted as another user (given to an unused
// user id with lchown) and programs run as another user (setpriv). Both
// need root, as the tests run here and in CI; a test skips what it cannot
// do otherwise.
#pragma once

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace vidorra::test {

// Whether this process can give files away and run programs as another user.
inline bool canActAsOtherUsers() { return ::geteuid() == 0; }

// A user id no account of this machine uses, counting down from `from`: an
// attacker that owns nothing else.
inline uid_t unusedUid(uid_t from = 65533) {
  uid_t uid = from;
  while (uid > 1000 && ::getpwuid(uid) != nullptr) --uid;
  return uid;
}

// The unprivileged user "nobody" (65534 on Debian): a victim that is not root.
inline uid_t nobodyUid() {
  const passwd* pw = ::getpwnam("nobody");
  return pw ? pw->pw_uid : 65534;
}

// Gives a file, folder or link (not what it points to) to uid, with the
// group of the same number.
inline bool giveTo(const std::string& path, uid_t uid) { return ::lchown(path.c_str(), uid, uid) == 0; }

// setpriv from util-linux, or empty when it is not there.
inline std::string setprivProgram() {
  for (const char* p : {"/usr/bin/setpriv", "/bin/setpriv"})
    if (::access(p, X_OK) == 0) return p;
  return {};
}

// The arguments for setpriv to run `program` with `args` as uid (group the
// same number, no supplementary groups).
inline std::vector<std::string> setprivArgs(uid_t uid, const std::string& program,
                                            const std::vector<std::string>& args) {
  std::vector<std::string> out = {"--reuid=" + std::to_string(uid), "--regid=" + std::to_string(uid), "--clear-groups",
                                  program};
  out.insert(out.end(), args.begin(), args.end());
  return out;
}

}  // namespace vidorra::test
