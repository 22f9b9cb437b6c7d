#include "backend/qt/qt_text.h"

#include <gtest/gtest.h>

#include "support/printers.h"
#include "text/encoding.h"

namespace mf::qt {
namespace {

QUrl file(const char* path) {
    return QUrl::fromLocalFile(QString::fromUtf8(path));
}

TEST(DroppedText, OnePathStandsAloneAndSeveralEachEndWithCrLf) {
    EXPECT_EQ(dropped_text({file("/music/a.mp3")}), Text("/music/a.mp3"));
    EXPECT_EQ(dropped_text({file("/music/a.mp3"), file("/music/b c.wma")}),
              Text("/music/a.mp3\r\n/music/b c.wma\r\n"));
    EXPECT_EQ(dropped_text({}), Text());
}

TEST(DroppedText, LeavesOutUrlsThatAreNoLocalFile) {
    QUrl web(QStringLiteral("https://example.org/song.mp3"));
    EXPECT_EQ(dropped_text({web}), Text());
    // What is left is one path, so it stands alone.
    EXPECT_EQ(dropped_text({web, file("/music/a.mp3")}), Text("/music/a.mp3"));
}

TEST(DroppedText, ChinesePathsArriveInCodePage936) {
    Text dropped = dropped_text({file("/音乐/歌.mp3")});
    EXPECT_EQ(dropped, text_from_utf8("/音乐/歌.mp3"));
    EXPECT_EQ(dropped.at(2), 0xD2);  // 音 is D2 F4 in code page 936
}

TEST(DroppedText, ANameThatIsNotUtf8KeepsItsBytes) {
    // A file manager sends the name's own bytes, percent-escaped: here GBK for 歌.
    EXPECT_EQ(dropped_text({QUrl::fromEncoded("file:///m/%B8%E8.mp3")}), Text("/m/\xB8\xE8.mp3"));
    EXPECT_EQ(dropped_text({QUrl::fromEncoded("file:///m/caf%E9%20x.mp3")}), Text("/m/caf\xE9 x.mp3"));
}

TEST(TextPrefix, TakesWholeCharactersUpToTheCount) {
    // "a", 歌 (two bytes), U+20000 (four bytes in GB18030), "b".
    const Text text = Text("a\xb8\xe8\x95\x32\x82\x36") + Text("b");
    ASSERT_EQ(to_qstring(text), QString::fromUtf8("a歌\xf0\xa0\x80\x80" "b"));
    const struct {
        std::size_t chars;
        const char* expected;
    } cases[] = {{0, ""},
                 {1, "a"},
                 {2, "a歌"},
                 {3, "a歌\xf0\xa0\x80\x80"},
                 {4, "a歌\xf0\xa0\x80\x80" "b"},
                 {99, "a歌\xf0\xa0\x80\x80" "b"}};
    for (const auto& c : cases) EXPECT_EQ(to_qstring_prefix(text, c.chars), QString::fromUtf8(c.expected)) << c.chars;
    // A lead byte at the very end stays as whole as to_qstring leaves it.
    EXPECT_EQ(to_qstring_prefix(Text("ab\xb8"), 5), to_qstring(Text("ab\xb8")));
}

TEST(NameFilters, DescriptionAndPatternPairsBecomeQtFilters) {
    struct Case {
        const char* filter;
        QStringList expected;
    } cases[] = {
        {"图片文件（*.png, *.jpg, *.gif）|*.png;*.jpg;*.gif",
         {QStringLiteral("图片文件（*.png, *.jpg, *.gif） (*.png *.jpg *.gif)")}},
        {"Music|*.mp3|All|*.*", {QStringLiteral("Music (*.mp3)"), QStringLiteral("All (*.*)")}},
        {"Music|*.mp3|Dangling", {QStringLiteral("Music (*.mp3)")}},
        {"|*.png", {QStringLiteral("*.png (*.png)")}},
        {"Nothing|", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        FileDialog dialog(ControlType::FileDialog, "ImageFileDialog", "通用对话框1");
        dialog.dialog_filter = text_from_utf8(c.filter);
        EXPECT_EQ(name_filters(dialog), c.expected) << c.filter;
    }
}

}  // namespace
}  // namespace mf::qt
