// The configuration file and the appearance settings it holds.
#include "player/fixed_texts.h"
#include "player/player.h"
#include "runtime/picture_limits.h"
#include "runtime/profile.h"
#include "runtime/services.h"
#include "text/text_ops.h"

namespace mf {

// Created by LoadConfiguration when absent, before the configuration file inside it is read.
Text Player::settings_folder() const { return config_home() + Text("/mf_player"); }

Text Player::ConfigFilePath() const { return settings_folder() + Text("/config.ini"); }

void Player::LoadConfiguration() {
    const FixedTexts& t = fixed_texts();
    if (!path_exists(settings_folder())) create_folder_path(settings_folder());

    // Only a value equal to the yes text sets a flag to 1; a missing key reads as the no text, and
    // any other value also gives 0.
    g.g_randomPlay = read_config_value(ConfigFilePath(), t.section, t.key_random, t.no) == t.yes ? 1 : 0;
    g.g_loopPlay = read_config_value(ConfigFilePath(), t.section, t.key_loop, t.no) == t.yes ? 1 : 0;

    Text background = read_config_value(ConfigFilePath(), t.section, t.key_background, {});
    // An empty value leaves the stored background path as it was, yet ApplyBackground still runs
    // with the empty text and puts back the default picture.
    if (!background.empty()) g.g_backgroundImagePath = background;
    ApplyBackground(background);

    // A missing key reads as the default text 200, which is then converted to an integer.
    g.g_transparency = to_integer(read_config_value(ConfigFilePath(), t.section, t.key_transparency,
                                                    t.default_transparency));
    ApplyTransparency(g.g_transparency);
}

void Player::ApplyBackground(const Text& path) {
    WindowSkin& skin = ui().MainSkin;
    // With a path, the file's picture is shown and the plain-background flag is 1; with none, the
    // picture saved when the window was created comes back and the flag is 0.
    if (!path.empty()) {
        // A file too large to be a picture the skin can draw is not read: it is
        // handed over empty, as a file that cannot be read.
        skin.set_background_picture(read_entire_file(path, kMaxPictureFileBytes));
        skin.set_plain_background(1);
    } else {
        skin.set_background_picture(g.g_defaultBackground);
        skin.set_plain_background(0);
    }
}

void Player::ApplyTransparency(int v) {
    MainWindowUi& u = ui();
    Control* controls[] = {&u.NowPlayingGroup, &u.VolumeCaption,     &u.ProgressCaption, &u.LoadingLabel,
                           &u.TimeLabel,       &u.NowPlayingLabel,   &u.LyricCurrentLabel, &u.LyricNextLabel,
                           &u.ProgressSlider,  &u.VolumeSlider,      &u.PlayPauseButton, &u.StopButton,
                           &u.PlaylistView,    &u.SettingsButton};
    for (Control* c : controls) c->set_alpha(v);
}

}  // namespace mf
