// The program's fixed texts, in code page 936. Written here in UTF-8 and converted once.
#pragma once

#include "text/text.h"

namespace mf {

struct FixedTexts {
    Text hint_title;            // 提示
    Text now_playing;           // 当前播放：
    Text lyrics_not_found;      // ------未找到歌词------
    Text lyrics_start;          // ------开始------
    Text loading_prefix;        // 正在载入音乐：
    Text wait_for_list;         // 请先等待列表加载完毕
    Text unsupported_format;    // 不支持的音乐文件格式：
    Text none;                  // 无
    Text time_zero;             // 00:00/00:00
    Text load_window_failed;    // 载入启动窗口失败
    // The configuration file.
    Text section;               // 设置
    Text key_background;        // 背景图片
    Text key_random;            // 随机播放
    Text key_loop;              // 循环播放
    Text key_transparency;      // 透明度
    Text yes;                   // 真
    Text no;                    // 假
    Text default_transparency;  // 200
    // Playlist column titles, columns 1 to 8.
    Text column_titles[8];
};

const FixedTexts& fixed_texts();

}  // namespace mf
