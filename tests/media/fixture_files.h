// Sound files made for the tests by sox, lame, ffmpeg, eyeD3, id3v2 and mp3gain (MIDI written byte by byte),
// once per build tree, and a reader for captured WAV output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mf::test {

// The path of the named fixture, made first when missing. Names:
//   tone440.wav      3 s, 440 Hz, amplitude 0.5, 44.1 kHz stereo 16-bit
//   tone440.mp3      the same, LAME CBR 192 kbit/s
//   tone440.wma      the same, WMA 2 at 128 kbit/s
//   noise.wav        6 s of white noise, amplitude 0.5, 44.1 kHz stereo
//   noise_cbr.mp3    LAME CBR 128 kbit/s (Info + LAME tag)
//   noise_vbr.mp3    LAME VBR -V4 (Xing + LAME tag)
//   noise_vbr_bare.mp3  LAME VBR without any header frame
//   noise_cbr_bare.mp3  LAME CBR without any header frame
//   noise_ffmpeg.mp3 FFmpeg's LAME, with FFmpeg's copy of the tag
//   noise_tags.mp3   CBR with an ID3v2 tag in front and an ID3v1 tag behind
//   noise_mono22.mp3 MPEG-2 layer III, 22.05 kHz mono, VBR
//   noise.wma        WMA 2 at 128 kbit/s
//   tempo.mid        format 1: notes at 0, 1.0 and 1.5 s, tempo doubling at 1.0 s, 2.5 s long
//   tone.ogg         2 s of 440 Hz in Ogg Vorbis: a kind whose length only GStreamer knows
//   cut.mp3          noise_vbr.mp3 cut to its first 40 %
//   tag_end.mp3      noise_cbr_bare.mp3 with an appended ID3v2.4 tag (eyeD3, a 255 KB picture)
//   tag_end_vbr.mp3  noise_vbr_bare.mp3 with the same tag
//   lyrics3.mp3      noise_cbr_bare.mp3 with a 4 KB Lyrics3 v2 block; lyrics3_id3v1.mp3: and ID3v1 (id3v2)
//   ape_id3v1_id3v2.mp3  ... with APEv2 (mp3gain), ID3v1 (id3v2) and the appended ID3v2.4 of tag_end.mp3
//   id3v2_id3v1_ape.mp3  the same three tags in the other order
//   cut10.wma, cut50.wma  noise.wma cut to 10 % and 50 %
//   uncounted.wma    noise.wma with the data object's packet count 0, as some writers leave it
//   uncounted_cut0.wma, uncounted_cut50.wma  uncounted.wma cut where its first packet begins
//                    (nothing to play) and to 50 %
//   flac.wma         FLAC in ASF: a file no decoder of the device plays
//   rf64.wav         noise.wav as RF64 (ffmpeg -rf64 always)
//   steps.wav        10 s, second k a sine of 300 + 100 k Hz, amplitude 0.5, 44.1 kHz stereo
// Fails the calling test (and returns "") when a tool is missing or fails.
std::string fixture(const std::string& name);

// A fresh empty scratch folder for one test.
std::string scratch_dir();

struct Pcm {
    int rate = 0;
    int channels = 0;
    std::vector<std::vector<double>> channel;  // samples in -1..1, one vector per channel
    double seconds() const { return rate ? double(channel.empty() ? 0 : channel[0].size()) / rate : 0; }
};

// 16-bit PCM from a WAV file.
Pcm read_wav(const std::string& path);

// Milliseconds that GStreamer's decoders make of the file (gst-launch-1.0 into a WAV
// file); -1 when decoding fails. The truth for files whose length cannot be made up front.
double decoded_ms(const std::string& path);

// A MIDI file's bytes: format 1, 480 ticks per quarter, a tempo track and a note track.
std::vector<std::uint8_t> tempo_change_midi();

}  // namespace mf::test
