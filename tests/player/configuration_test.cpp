/*
 * Checks what the player takes from config.ini at start-up: the random and loop flags, the
 * transparency given to the main controls, and the background picture path and how the skin shows
 * it. Each case writes the file through the fixture before start(), then reads the results from
 * player.g and the UI controls. Other tests check the rest of start-up: it makes the mf_player
 * folder but writes no file, it leaves an existing file's bytes untouched, and it keeps the
 * defaults when the folder cannot be made.
 */
#include "player_fixture.h"
#include "runtime/picture_limits.h"

namespace mf::test {
namespace {

// One start-up case: the config text to write and the values expected afterwards in g_randomPlay,
// g_loopPlay and g_transparency.
struct ConfigCase {
    const char* name;
    const char* file;  // UTF-8 content of config.ini; nullptr: no file
    // 200 is the transparency when no file or no usable section is present, as the NoFile and
    // OtherSection cases show.
    int random, loop, transparency;
};

class ConfigurationTest : public PlayerTest, public ::testing::WithParamInterface<ConfigCase> {};

TEST_P(ConfigurationTest, ReadsTheSettingsAtStartUp) {
    const ConfigCase& c = GetParam();
    // The file has to exist before start(), because the settings are read while the player starts;
    // with nullptr nothing is written and the defaults apply.
    if (c.file) write_config(c.file);
    start();
    EXPECT_EQ(player.g.g_randomPlay, c.random);
    EXPECT_EQ(player.g.g_loopPlay, c.loop);
    EXPECT_EQ(player.g.g_transparency, c.transparency);
    MainWindowUi& u = ui();
    // Each of these controls takes the configured transparency as its alpha, while DropHintLabel
    // stays at 255 whatever is configured.
    Control* covered[] = {&u.NowPlayingGroup, &u.VolumeCaption, &u.ProgressCaption, &u.LoadingLabel,
                          &u.TimeLabel, &u.NowPlayingLabel, &u.LyricCurrentLabel, &u.LyricNextLabel,
                          &u.ProgressSlider, &u.VolumeSlider, &u.PlayPauseButton, &u.StopButton,
                          &u.PlaylistView, &u.SettingsButton};
    for (Control* control : covered) EXPECT_EQ(control->alpha(), c.transparency) << control->name();
    EXPECT_EQ(u.DropHintLabel.alpha(), 255);
    // No case here gives a picture path, so the skin keeps plain_background at 0.
    EXPECT_TRUE(player.g.g_backgroundImagePath.empty());
    EXPECT_EQ(u.MainSkin.plain_background(), 0);
}

// The cases fix the value rules. Only the value in BothOn turns a flag on; "1" and "true" leave it
// off. An empty or letter-only transparency gives 0, not the default. Leading digits are taken, so
// "120px" gives 120. Full-width digits count, and 300 is kept though beyond 255. Keys under
// another section are ignored. Malformed lines before the header are skipped.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigurationTest,
    ::testing::Values(
        ConfigCase{"NoFile", nullptr, 0, 0, 200},
        ConfigCase{"BothOn", "[设置]\r\n随机播放=真\r\n循环播放=真\r\n", 1, 1, 200},
        ConfigCase{"OtherValuesAreOff", "[设置]\r\n随机播放=1\r\n循环播放=true\r\n", 0, 0, 200},
        ConfigCase{"EmptyValues", "[设置]\r\n随机播放=\r\n循环播放=\r\n背景图片=\r\n透明度=\r\n", 0, 0, 0},
        ConfigCase{"Letters", "[设置]\r\n透明度=abc\r\n", 0, 0, 0},
        ConfigCase{"DigitsThenLetters", "[设置]\r\n透明度=120px\r\n", 0, 0, 120},
        ConfigCase{"FullWidthDigits", "[设置]\r\n透明度=２００\r\n", 0, 0, 200},
        ConfigCase{"OutOfRangePassesThrough", "[设置]\r\n透明度=300\r\n", 0, 0, 300},
        ConfigCase{"OtherSection", "[其他]\r\n随机播放=真\r\n透明度=5\r\n", 0, 0, 200},
        ConfigCase{"GarbageLines", "garbage\r\n=\r\n;comment\r\n[设置]\r\nno equals\r\n循环播放=真\r\n", 0, 1, 200}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlayerTest, FirstRunCreatesTheFolderButWritesNoFile) {
    start();
    EXPECT_TRUE(file_exists(home.config() + "/mf_player"));
    EXPECT_FALSE(file_exists(config_file()));
}

// The picture's bytes reach the skin exactly as read, with no check that they decode, and
// plain_background becomes 1.
TEST_F(PlayerTest, AConfiguredPictureIsShownUnchanged) {
    std::string picture = home.home() + "/背景.png";
    write_file(picture, "\x89PNG\r\n\x1a\nnot really");
    write_config("[设置]\r\n背景图片=" + picture + "\r\n");
    start();
    EXPECT_EQ(player.g.g_backgroundImagePath, TempHome::text(picture));
    EXPECT_EQ(ui().MainSkin.background_picture(), Bytes::of("\x89PNG\r\n\x1a\nnot really"));
    EXPECT_EQ(ui().MainSkin.plain_background(), 1);
    // The skin's own background is still kept for a later clear.
    EXPECT_EQ(player.g.g_defaultBackground, (Bytes{1, 0, 0, 0}));
}

// A path to no file is still stored; plain_background is 1 although no picture is shown.
TEST_F(PlayerTest, AMissingPictureKeepsItsPathAndShowsNothing) {
    write_config("[设置]\r\n背景图片=/no/such/picture.jpg\r\n");
    start();
    EXPECT_EQ(player.g.g_backgroundImagePath, Text("/no/such/picture.jpg"));
    EXPECT_TRUE(ui().MainSkin.background_picture().empty());
    EXPECT_EQ(ui().MainSkin.plain_background(), 1);
}

TEST_F(PlayerTest, APictureFileTooLargeToDecodeIsNotReadAndShowsAsNoPicture) {
    // A PNG header on a sparse file one byte beyond the limit: refused by its size,
    // before anything is read, like a file that is no picture.
    std::string picture = home.home() + "/巨大.png";
    write_file(picture, "\x89PNG\r\n\x1a\n");
    // resize_file extends the file sparsely, so the size limit is passed without writing that many
    // bytes.
    std::filesystem::resize_file(picture, kMaxPictureFileBytes + 1);
    write_config("[设置]\r\n背景图片=" + picture + "\r\n");
    start();
    EXPECT_EQ(player.g.g_backgroundImagePath, TempHome::text(picture));
    EXPECT_TRUE(ui().MainSkin.background_picture().empty());
    EXPECT_EQ(ui().MainSkin.plain_background(), 1);
    // The refusal raises no message box.
    EXPECT_TRUE(platform.message_boxes().empty());
}

// A 20000-digit transparency saturates at INT_MAX and the picture path is cut to 10239 characters.
// The file's bytes are compared before and after start() to show loading never rewrites it.
TEST_F(PlayerTest, AHugeValueIsCutAndTheFileIsLeftAlone) {
    std::string huge(20000, '7');
    write_config("[设置]\r\n透明度=" + huge + "\r\n背景图片=" + huge + "\r\n");
    std::string before = read_file(config_file());
    start();
    EXPECT_EQ(player.g.g_transparency, 2147483647);
    EXPECT_EQ(player.g.g_backgroundImagePath.length(), 10239);
    EXPECT_EQ(read_file(config_file()), before);
}

TEST_F(PlayerTest, AFolderThatCannotBeCreatedLeavesTheDefaults) {
    // .config is a file, so mf_player cannot be made under it.
    std::filesystem::remove_all(home.config());
    write_file(home.config(), "not a folder");
    start();
    EXPECT_EQ(player.g.g_transparency, 200);
    EXPECT_EQ(player.g.g_loopPlay, 0);
    // The file standing where the folder should be is not changed.
    EXPECT_EQ(read_file(home.config()), "not a folder");
}

}  // namespace
}  // namespace mf::test
