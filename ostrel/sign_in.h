// The member site's sign-in protocol: the form the sign-in posts, how its
// answer is told apart, and the pages read after a successful sign-in.
//
// Everything here works on the raw bytes the site sends (UTF-8) except the
// welcome page, which is converted to GBK before its member table is read.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

// Percent-encodes a value for an application/x-www-form-urlencoded body:
// ASCII letters, digits and "*-._" stay, a space becomes "+", every other
// byte (GBK lead and trail bytes included) becomes "%XY" (upper-case hex).
// Decoding gives back exactly the bytes that went in.
std::string formEncode(std::string_view bytes);

// The sign-in form's return address: the site's base followed by "/home/",
// with every ":" written as "%3A" and every "/" as "%2F".
std::string returnAddress(std::string_view memberSiteBase);

// The sign-in form body. Account and password are form-encoded over their
// GBK bytes, so "&", "=" or "%" in them can neither split nor add a field;
// the check code and the return address go in as they are.
std::string signInBody(std::string_view account, std::string_view password, std::string_view checkCode,
                       std::string_view memberSiteBase);

// What the answer to the sign-in post says.
enum class Answer {
  success,         // the success marker is in it
  checkCodeError,  // the site rejected the check code
  accountError,    // wrong account or password, or a locked account
  unrecognised,    // none of the markers: time-out, site down, another page
};

// Looks for the markers in the raw answer bytes, in this order: the
// success marker (exact bytes; an empty marker never matches), the check
// code error, the account error. The first one found decides.
Answer classifyAnswer(std::string_view body, std::string_view successMarker);

// The message (GBK) that goes with a recognised answer.
const std::string& answerMessage(Answer answer);

// The avatar image path from the home page: the text between the avatar
// markers (letter case of ASCII ignored), "" when a marker is missing.
std::string avatarPathOf(const std::string& homePage);

// The 264-byte member-table pattern run over the welcome page.
const std::string& memberTablePattern();

struct MemberData {
  std::string userName;
  std::string memberNumber;
  std::string permissionGroup;
  std::string lastAddress;
};

// The member data of the first member table of a welcome page (GBK text);
// nothing when the page holds no member table.
std::optional<MemberData> readMemberTable(std::string_view welcomePageGbk);

// True when the sign-out answer holds the site's sign-out notice.
bool isSignOutAnswer(std::string_view body);

}  // namespace ostrel
