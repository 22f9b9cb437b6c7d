/*
 * Builds all fixed texts once, on the first call of fixed_texts, by converting each UTF-8 literal
 * with text_from_utf8 into one static FixedTexts. Every later call returns that same object, and
 * C++ runs the static's initializer only once, even with concurrent callers.
 */
#include "player/fixed_texts.h"

#include "text/encoding.h"

namespace mf {

const FixedTexts& fixed_texts() {
    static const FixedTexts texts = [] {
        auto t = [](const char* utf8) { return text_from_utf8(utf8); };
        FixedTexts f;
        f.hint_title = t("提示");
        f.now_playing = t("当前播放：");
        f.lyrics_not_found = t("------未找到歌词------");
        f.lyrics_start = t("------开始------");
        f.loading_prefix = t("正在载入音乐：");
        f.wait_for_list = t("请先等待列表加载完毕");
        f.unsupported_format = t("不支持的音乐文件格式：");
        f.none = t("无");
        f.time_zero = t("00:00/00:00");
        f.load_window_failed = t("载入启动窗口失败");
        f.section = t("设置");
        f.key_background = t("背景图片");
        f.key_random = t("随机播放");
        f.key_loop = t("循环播放");
        f.key_transparency = t("透明度");
        f.yes = t("真");
        f.no = t("假");
        f.default_transparency = t("200");
        const char* titles[8] = {"音乐", "文件", "歌曲名", "艺术家", "专辑", "长度", "播放", "移除"};
        // Titles 0 to 7 fill column_titles, which the playlist uses as columns 1 to 8.
        for (int i = 0; i < 8; ++i) f.column_titles[i] = t(titles[i]);
        return f;
    }();
    return texts;
}

}  // namespace mf
