// Window forms as data: every control with its type, place, size and form values.
// Forms are text files under resources/forms, embedded at build time, one control a line:
//
//   window <Name> <form name> <left> <top> <width> <height> [key=value ...]
//   <Type> <Name> <form name> <left> <top> <width> <height> [parent=<Name>] [key=value ...]
//
// Values are UTF-8; a value with spaces is written in double quotes. Keys are the
// properties of the control's model (Caption, TickInterval, Minimum, Alpha, ...).
// Types are the ControlType names (WindowSkin, Label, Button, PictureButton, Slider,
// CheckBox, GroupBox, List, Timer, MediaPlay, DropTarget, FileDialog). Picture values
// name an embedded picture ("Picture=PlayButtonIcon"); "BackgroundPicture=ref:N" is the
// skin's own 4-byte reference N (little-endian) to its default background.
// Blank lines and lines starting with "#" are skipped. Inside double quotes, \" and
// \\ stand for " and \. Numbers are decimal or 0x-hexadecimal; flags are true/false.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/window.h"

namespace mf {

struct FormControl {
    ControlType type = ControlType::Label;
    std::string name;
    std::string form_name;
    int left = 0, top = 0, width = 0, height = 0;
    std::string parent;
    std::map<std::string, std::string> values;
};

struct Form {
    FormControl window;
    std::vector<FormControl> controls;
};

// The embedded pictures that form values name ("Picture=PlayButtonIcon"). The program
// registers them at start-up, before it builds a window.
void register_picture(std::string name, Bytes picture);
// The registered picture of that name, or nullptr.
const Bytes* find_picture(std::string_view name);

// Parses a form; a malformed form is a fatal run-time error.
Form parse_form(std::string_view text);
// Creates the window and its controls with their form values (not shown yet). An
// unknown property, a picture that is not registered or a parent that is not a
// control of the form is a fatal run-time error.
std::unique_ptr<Window> build_window(const Form& form, Platform& platform);

}  // namespace mf
