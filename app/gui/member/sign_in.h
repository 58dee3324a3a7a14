// The main window's side of the member account: sign-in and sign-out,
// guest sign-in, the member card and the member info box.
#pragma once

#include <functional>
#include <string>

namespace vidorra {
class MainWindow;

// The sign-in/out toggle. Its state is the caption of the sign-in button.
// Runs on the calling thread: the window thread, or the automatic sign-in
// task.
void signInToggle(MainWindow& w);

// Guest and clear button, by its caption.
void guestOrClear(MainWindow& w);

// The sign-in button's width rule, after its own release only.
void adjustSignInButtonWidth(MainWindow& w);

// Link box of the member card ("登录" / "注销").
void signInLinkReleased(MainWindow& w);

// Downloads the avatar's bytes (empty when the download fails). Tests may
// replace it to observe the download.
using AvatarDownloader = std::function<std::string(const std::string& url)>;
void setAvatarDownloader(AvatarDownloader downloader);

// The guest picture and the default member picture (JPEG bytes).
const std::string& guestPicture();
const std::string& defaultMemberPicture();

}  // namespace vidorra
