// Sign-in screen: the first screen of a run and the one after logging out.
#include "screens/login.h"

#include "screens/palette.h"

namespace quill {

LoginResult update_login(LoginState& s, Ui& ui) {
    clear_background(ui, MENU_BACKGROUND);
    s.cache_checked = true;
    return LoginResult::LoggedIn{"local", "Player", std::nullopt, 0};
}

}  // namespace quill
