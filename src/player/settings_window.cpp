// The settings window: background picture, play modes and transparency.
#include "embedded_forms.h"
#include "player/fixed_texts.h"
#include "player/player.h"
#include "runtime/forms.h"
#include "runtime/profile.h"
#include "text/text_ops.h"

namespace mf {
namespace {

// The bytes of a path after its last "/", walked by characters.
Text file_name_part(const Text& path) {
    // Counts the characters from the last "/" to the end: with positions counted from 1, "a/b.png"
    // (length 7, slash at 2) gives n = 5 and so "b.png".
    const int n = path.length() - search_text_backward(path, Text("/"));
    return right_of_text(path, n);
}

}  // namespace

// settings_open_ holds while the window exists, so a second click brings that window forward
// instead of building another.
void Player::OnSettingsButtonClick() {
    if (settings_open_) {
        platform_.activate_window(*settings_window_);
        return;
    }
    // Building replaces the window kept from the last opening; every handler is bound before
    // load_window raises creation_complete.
    settings_window_ = build_window(parse_form(settings_window_form()), platform_);
    Window& w = *settings_window_;
    settings_open_ = true;
    w.creation_complete = [this] { OnSettingsWindowCreated(); };
    // Cleared when the window goes away, so the next click builds a new one and
    // close_settings_window does nothing.
    w.destroying = [this] { settings_open_ = false; };
    w.get<Button>("ChangeBackgroundButton").clicked = [this] { OnChangeBackgroundClick(); };
    w.get<Button>("ClearBackgroundButton").clicked = [this] { OnClearBackgroundClick(); };
    w.get<CheckBox>("LoopPlayCheck").clicked = [this] { OnLoopPlayToggled(); };
    w.get<CheckBox>("RandomPlayCheck").clicked = [this] { OnRandomPlayToggled(); };
    w.get<Slider>("TransparencySlider").position_changed = [this] { OnTransparencySliderChanged(); };
    load_window(platform_, w);
}

void Player::OnSettingsWindowCreated() {
    Window& w = *settings_window_;
    w.get<Label>("BackgroundFileLabel")
        .set_caption(!g.g_backgroundImagePath.empty() ? file_name_part(g.g_backgroundImagePath) : fixed_texts().none);
    // Writing a check state or a slider position raises no event, so filling the window does not
    // write the configuration back.
    w.get<CheckBox>("LoopPlayCheck").set_check_state(g.g_loopPlay == 1);
    w.get<CheckBox>("RandomPlayCheck").set_check_state(g.g_randomPlay == 1);
    Slider& slider = w.get<Slider>("TransparencySlider");
    slider.set_position(g.g_transparency);
    slider.set_band_start(g.g_transparency);
}

void Player::OnChangeBackgroundClick() {
    Window& w = *settings_window_;
    FileDialog& dialog = w.get<FileDialog>("ImageFileDialog");
    // A cancelled dialog changes nothing.
    if (!platform_.open_file_dialog(dialog)) return;
    const Text path = dialog.dialog_file_name;
    ApplyBackground(path);
    w.get<Label>("BackgroundFileLabel").set_caption(file_name_part(path));
    write_config_value(ConfigFilePath(), fixed_texts().section, fixed_texts().key_background, path);
    // The global is set last, after the picture is applied and the path is written to the
    // configuration.
    g.g_backgroundImagePath = path;
}

void Player::OnClearBackgroundClick() {
    write_config_value(ConfigFilePath(), fixed_texts().section, fixed_texts().key_background, {});
    g.g_backgroundImagePath = {};
    ApplyBackground({});
    settings_window_->get<Label>("BackgroundFileLabel").set_caption(fixed_texts().none);
}

void Player::OnLoopPlayToggled() {
    const FixedTexts& t = fixed_texts();
    // The check box has already toggled when clicked is raised, so this reads the new state.
    const bool on = settings_window_->get<CheckBox>("LoopPlayCheck").check_state();
    write_config_value(ConfigFilePath(), t.section, t.key_loop, on ? t.yes : t.no);
    // Kept as 1 or 0 because the poll and end_of_song test for exactly 1.
    g.g_loopPlay = on ? 1 : 0;
}

void Player::OnRandomPlayToggled() {
    const FixedTexts& t = fixed_texts();
    const bool on = settings_window_->get<CheckBox>("RandomPlayCheck").check_state();
    write_config_value(ConfigFilePath(), t.section, t.key_random, on ? t.yes : t.no);
    g.g_randomPlay = on ? 1 : 0;
}

void Player::OnTransparencySliderChanged() {
    Slider& slider = settings_window_->get<Slider>("TransparencySlider");
    const int p = slider.position();
    // The band follows the thumb, and every move is applied and written to the configuration as
    // decimal text.
    slider.set_band_start(p);
    g.g_transparency = p;
    ApplyTransparency(p);
    write_config_value(ConfigFilePath(), fixed_texts().section, fixed_texts().key_transparency, format_as_text(p));
}

void Player::close_settings_window() {
    if (settings_open_) platform_.close_window(*settings_window_);
}

}  // namespace mf
