/*
 * Turns the text of a window form into a Form, and then into a live Window with its controls.
 * parse_form cuts the text into lines and tokenize cuts each line into tokens. parse_control
 * checks the fixed fields and gathers the key=value pairs, and any malformed line ends the process
 * through fatal_runtime_error with its line number. build_window creates each control, applies its
 * values through apply_value, adds it to the window, and in a second pass links controls to their
 * group-box parents. Picture values are looked up in a process-wide registry, which
 * register_picture must fill before a window is built.
 */
#include "runtime/forms.h"

#include <cstdint>
#include <mutex>
#include <set>

#include "runtime/platform.h"
#include "text/encoding.h"

namespace mf {

// ---- the picture registry ----

namespace {

// One registry is shared by every thread. The mutex guards the map, and std::less<> lets
// find_picture look names up by string_view without building a std::string.
struct PictureRegistry {
    std::mutex mutex;
    std::map<std::string, Bytes, std::less<>> pictures;
};

PictureRegistry& registry() {
    static PictureRegistry r;
    return r;
}

}  // namespace

// A later registration under the same name replaces the earlier picture.
void register_picture(std::string name, Bytes picture) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.pictures[std::move(name)] = std::move(picture);
}

const Bytes* find_picture(std::string_view name) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.pictures.find(name);
    return it == r.pictures.end() ? nullptr : &it->second;
}

// ---- parsing ----

namespace {

// Every parse failure ends here, and the message carries the 1-based line number within the form
// text.
[[noreturn]] void form_error(int line, const std::string& what) {
    fatal_runtime_error(text_from_utf8("窗口载入失败: line " + std::to_string(line) + ": " + what));
}

// Splits a line into tokens at blanks; double quotes group blanks into a token.
std::vector<std::string> tokenize(std::string_view line, int line_no) {
    std::vector<std::string> tokens;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size()) break;
        std::string token;
        bool quoted = false;
        for (; i < line.size(); ++i) {
            char c = line[i];
            if (quoted) {
                if (c == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
                    token += line[++i];
                } else if (c == '"') {
                    quoted = false;
                } else {
                    token += c;
                }
            } else if (c == '"') {
                // A quote may open in the middle of a token, so key="a b" becomes the single token
                // key=a b. The quote marks themselves are dropped.
                quoted = true;
            } else if (c == ' ' || c == '\t') {
                break;
            } else {
                token += c;
            }
        }
        // A line that ends inside quotes is rejected rather than having its token closed silently.
        if (quoted) form_error(line_no, "unterminated quote");
        tokens.push_back(std::move(token));
    }
    return tokens;
}

// These are the names accepted on control lines. Window is absent, so only the window line can
// make a window.
const std::map<std::string, ControlType, std::less<>>& type_names() {
    static const std::map<std::string, ControlType, std::less<>> names = {
        {"WindowSkin", ControlType::WindowSkin}, {"Label", ControlType::Label},
        {"Button", ControlType::Button},         {"PictureButton", ControlType::PictureButton},
        {"Slider", ControlType::Slider},         {"CheckBox", ControlType::CheckBox},
        {"GroupBox", ControlType::GroupBox},     {"List", ControlType::List},
        {"Timer", ControlType::Timer},           {"MediaPlay", ControlType::MediaPlay},
        {"DropTarget", ControlType::DropTarget}, {"FileDialog", ControlType::FileDialog},
    };
    return names;
}

// Accepts an optional minus, then decimal or 0x/0X hexadecimal digits; a bare "0x" is read as
// decimal and fails at the x. The magnitude may use all 32 bits and is wrapped to int, so
// 0xFFFFFFFF and 4294967295 both give -1, and -0x80000000 gives INT32_MIN.
bool parse_int(std::string_view s, int& out) {
    bool negative = !s.empty() && s[0] == '-';
    if (negative) s.remove_prefix(1);
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    if (s.empty()) return false;
    std::int64_t v = 0;
    for (char c : s) {
        int d = c >= '0' && c <= '9' ? c - '0'
              : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10
              : base == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10
              : -1;
        if (d < 0) return false;
        v = v * base + d;
        // The limit is checked after each digit, so the 64-bit accumulator cannot overflow on a
        // long run of digits.
        if (v > 0xFFFFFFFFLL) return false;
    }
    if (negative) v = -v;
    // After negation the value must lie between INT32_MIN and UINT32_MAX, so -0xFFFFFFFF fails
    // here.
    if (v < INT32_MIN || v > UINT32_MAX) return false;
    out = static_cast<int>(static_cast<std::int32_t>(static_cast<std::uint32_t>(v)));
    return true;
}

// Reads the seven fixed fields (type, name, form name, left, top, width, height) and then the
// key=value pairs. On the window line the type field is the word window and parent is an ordinary
// key, which build_window later rejects as no such property.
FormControl parse_control(const std::vector<std::string>& t, int line_no, bool is_window) {
    if (t.size() < 7) form_error(line_no, "expected: type name form-name left top width height");
    FormControl c;
    if (!is_window) {
        auto it = type_names().find(t[0]);
        if (it == type_names().end()) form_error(line_no, "unknown control type " + t[0]);
        c.type = it->second;
    } else {
        c.type = ControlType::Window;
    }
    c.name = t[1];
    c.form_name = t[2];
    if (c.name.empty()) form_error(line_no, "empty name");
    int* place[] = {&c.left, &c.top, &c.width, &c.height};
    for (int i = 0; i < 4; ++i) {
        if (!parse_int(t[3 + i], *place[i])) form_error(line_no, "bad number " + t[3 + i]);
    }
    for (std::size_t i = 7; i < t.size(); ++i) {
        auto eq = t[i].find('=');
        // The token is split at its first =, so a value may itself contain =. An empty key is
        // rejected.
        if (eq == std::string::npos || eq == 0) form_error(line_no, "expected key=value: " + t[i]);
        std::string key = t[i].substr(0, eq);
        std::string value = t[i].substr(eq + 1);
        if (key == "parent" && !is_window) {
            c.parent = value;
        } else if (!c.values.emplace(key, value).second) {
            form_error(line_no, "repeated key " + key);
        }
    }
    return c;
}

}  // namespace

// Lines are numbered from 1, and a last line without a newline is still parsed. Empty text fails
// as having no window line. The window line may come anywhere, and control names must be unique
// among the controls, though the window's own name is not checked against them.
Form parse_form(std::string_view text) {
    Form form;
    bool have_window = false;
    std::set<std::string> names;
    int line_no = 0;
    while (!text.empty()) {
        ++line_no;
        auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        auto tokens = tokenize(line, line_no);
        // A line is a comment when its first token starts with #, even after leading blanks; a #
        // later on the line is ordinary text.
        if (tokens.empty() || tokens[0][0] == '#') continue;
        bool is_window = tokens[0] == "window";
        FormControl c = parse_control(tokens, line_no, is_window);
        if (is_window) {
            if (have_window) form_error(line_no, "a second window line");
            have_window = true;
            form.window = std::move(c);
        } else {
            if (!names.insert(c.name).second) form_error(line_no, "repeated control name " + c.name);
            form.controls.push_back(std::move(c));
        }
    }
    if (!have_window) form_error(line_no, "no window line");
    return form;
}

// ---- building ----

namespace {

// Errors found while building name the control and key, such as Play.Caption, instead of a line
// number.
[[noreturn]] void value_error(const FormControl& c, const std::string& key, const std::string& what) {
    fatal_runtime_error(text_from_utf8("窗口载入失败: " + c.name + "." + key + ": " + what));
}

int int_value(const FormControl& c, const std::string& key, const std::string& v) {
    int out = 0;
    if (!parse_int(v, out)) value_error(c, key, "not a number: " + v);
    return out;
}

// Only true, 1, false and 0 are flags, so True or yes fail.
bool bool_value(const FormControl& c, const std::string& key, const std::string& v) {
    if (v == "true" || v == "1") return true;
    if (v == "false" || v == "0") return false;
    value_error(c, key, "not true or false: " + v);
}

// An empty value gives an empty picture. With ref:N the number is parsed like any form number and
// stored low byte first, so ref:0x01020304 gives the bytes 04 03 02 01 and ref:-1 gives four 0xFF
// bytes. Any other value must name a registered picture, whose bytes are copied into the result.
Bytes picture_value(const FormControl& c, const std::string& key, const std::string& v) {
    if (v.empty()) return {};
    if (v.rfind("ref:", 0) == 0) {
        // The skin's own reference to one of its images: four bytes, little-endian.
        auto n = static_cast<std::uint32_t>(int_value(c, key, v.substr(4)));
        return Bytes{static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                     static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 24)};
    }
    const Bytes* p = find_picture(v);
    if (!p) value_error(c, key, "no embedded picture named " + v);
    return *p;
}

// Sets one form value on the control; false when the control has no such property.
bool apply_value(Control& control, const FormControl& c, const std::string& key, const std::string& v) {
    // Visible, Disabled and Alpha apply to every control. The remaining keys depend on the
    // control's class, and only the first class in this chain that the control casts to is tried.
    if (key == "Visible") return control.set_visible(bool_value(c, key, v)), true;
    if (key == "Disabled") return control.set_disabled(bool_value(c, key, v)), true;
    if (key == "Alpha") return control.set_alpha(int_value(c, key, v)), true;
    if (auto* w = dynamic_cast<Window*>(&control)) {
        if (key == "Title") return w->set_title(text_from_utf8(v)), true;
    } else if (auto* s = dynamic_cast<WindowSkin*>(&control)) {
        if (key == "Caption") return s->set_caption(text_from_utf8(v)), true;
        if (key == "BackgroundPicture") return s->set_background_picture(picture_value(c, key, v)), true;
        if (key == "PlainBackground") return s->set_plain_background(int_value(c, key, v)), true;
    } else if (auto* l = dynamic_cast<Label*>(&control)) {
        if (key == "Caption") return l->set_caption(text_from_utf8(v)), true;
        if (key == "ElementVisible") return l->set_element_visible(bool_value(c, key, v)), true;
        if (key == "TextColor") return l->set_text_color(int_value(c, key, v)), true;
    } else if (auto* b = dynamic_cast<Button*>(&control)) {
        if (key == "Caption") return b->set_caption(text_from_utf8(v)), true;
    } else if (auto* p = dynamic_cast<PictureButton*>(&control)) {
        if (key == "Picture") return p->set_picture(picture_value(c, key, v)), true;
    } else if (auto* s = dynamic_cast<Slider*>(&control)) {
        if (key == "Minimum") return s->set_minimum(int_value(c, key, v)), true;
        if (key == "Maximum") return s->set_maximum(int_value(c, key, v)), true;
        if (key == "Position") return s->set_position(int_value(c, key, v)), true;
        if (key == "BandStart") return s->set_band_start(int_value(c, key, v)), true;
        if (key == "BandEnd") return s->set_band_end(int_value(c, key, v)), true;
    } else if (auto* x = dynamic_cast<CheckBox*>(&control)) {
        if (key == "Caption") return x->set_caption(text_from_utf8(v)), true;
        if (key == "CheckState") return x->set_check_state(bool_value(c, key, v)), true;
    } else if (auto* g = dynamic_cast<GroupBox*>(&control)) {
        if (key == "Caption") return g->set_caption(text_from_utf8(v)), true;
    } else if (auto* t = dynamic_cast<Timer*>(&control)) {
        if (key == "TickInterval") return t->set_tick_interval(int_value(c, key, v)), true;
    } else if (auto* d = dynamic_cast<FileDialog*>(&control)) {
        if (key == "DialogTitle") return d->dialog_title = text_from_utf8(v), true;
        if (key == "DialogFilter") return d->dialog_filter = text_from_utf8(v), true;
        if (key == "DialogFileName") return d->dialog_file_name = text_from_utf8(v), true;
    }
    return false;
}

// Every type that parsing can produce has a case here; MediaPlay also takes a media device from
// the platform. Window has no control to make, so it falls through to the error.
std::unique_ptr<Control> make_control(const FormControl& c, Platform& platform) {
    switch (c.type) {
    case ControlType::WindowSkin: return std::make_unique<WindowSkin>(c.type, c.name, c.form_name);
    case ControlType::Label: return std::make_unique<Label>(c.type, c.name, c.form_name);
    case ControlType::Button: return std::make_unique<Button>(c.type, c.name, c.form_name);
    case ControlType::PictureButton: return std::make_unique<PictureButton>(c.type, c.name, c.form_name);
    case ControlType::Slider: return std::make_unique<Slider>(c.type, c.name, c.form_name);
    case ControlType::CheckBox: return std::make_unique<CheckBox>(c.type, c.name, c.form_name);
    case ControlType::GroupBox: return std::make_unique<GroupBox>(c.type, c.name, c.form_name);
    case ControlType::List: return std::make_unique<ListControl>(c.type, c.name, c.form_name);
    case ControlType::Timer: return std::make_unique<Timer>(c.type, c.name, c.form_name);
    case ControlType::MediaPlay:
        return std::make_unique<MediaPlayControl>(c.name, c.form_name, platform.create_media_device());
    case ControlType::DropTarget: return std::make_unique<DropTarget>(c.type, c.name, c.form_name);
    case ControlType::FileDialog: return std::make_unique<FileDialog>(c.type, c.name, c.form_name);
    case ControlType::Window: break;
    }
    value_error(c, "type", "not a control type");
}

void apply_form_values(Control& control, const FormControl& c) {
    control.set_geometry(c.left, c.top, c.width, c.height);
    // Range before position, so a form's Position is clamped to its own range.
    static const char* const first[] = {"Minimum", "Maximum"};
    for (const char* key : first) {
        if (auto it = c.values.find(key); it != c.values.end()) apply_value(control, c, it->first, it->second);
    }
    // The other keys are applied in the map's sorted key order, not in their order on the line. A
    // key the control lacks ends the process.
    for (const auto& [key, value] : c.values) {
        if (key == "Minimum" || key == "Maximum") continue;
        if (!apply_value(control, c, key, value)) value_error(c, key, "no such property");
    }
}

}  // namespace

// Each control gets its values before it is added to the window. Parents are linked in a second
// pass, after all controls exist, so a control may name a group box that comes later in the form.
std::unique_ptr<Window> build_window(const Form& form, Platform& platform) {
    auto window = std::make_unique<Window>(form.window.name, form.window.form_name);
    apply_form_values(*window, form.window);
    for (const FormControl& c : form.controls) {
        auto control = make_control(c, platform);
        apply_form_values(*control, c);
        window->add(std::move(control));
    }
    for (const FormControl& c : form.controls) {
        if (c.parent.empty()) continue;
        Control* parent = window->find(c.parent);
        // A parent must be a control of this window whose type is GroupBox; any other name ends
        // the process.
        if (!parent || parent->type() != ControlType::GroupBox) value_error(c, "parent", "no group box " + c.parent);
        window->find(c.name)->set_parent(parent);
    }
    return window;
}

}  // namespace mf
