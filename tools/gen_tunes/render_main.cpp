// render_tunes OUT.wav IN.mod: plays one pass of a module through libxmp
// (44.1 kHz, 16-bit stereo) and writes it as a WAV file, for listening.
#include <xmp.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// Low byte first by shifting, as RIFF needs, whatever the byte order of the host.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: render_tunes OUT.wav IN.mod\n");
    return 2;
  }
  constexpr int kRate = 44100;
  xmp_context ctx = xmp_create_context();
  if (xmp_load_module(ctx, argv[2]) != 0) {
    std::fprintf(stderr, "render_tunes: cannot load %s\n", argv[2]);
    xmp_free_context(ctx);
    return 1;
  }
  if (xmp_start_player(ctx, kRate, 0) != 0) {
    std::fprintf(stderr, "render_tunes: cannot start the player\n");
    xmp_release_module(ctx);
    xmp_free_context(ctx);
    return 1;
  }
  std::vector<uint8_t> pcm;
  // 2,048 values are 1,024 stereo frames; xmp_play_buffer takes the size in bytes, hence the
  // doubling below.
  std::vector<int16_t> buffer(2048);
  // One pass: until the song loops, at most ten minutes.
  while (pcm.size() < size_t(kRate) * 4 * 600) {
    if (xmp_play_buffer(ctx, buffer.data(), static_cast<int>(buffer.size() * 2), 1) != 0) break;
    xmp_frame_info fi;
    xmp_get_frame_info(ctx, &fi);
    // The buffer in which the loop is reported is dropped whole, not cut at the loop point.
    if (fi.loop_count > 0) break;
    const auto* bytes = reinterpret_cast<const uint8_t*>(buffer.data());
    pcm.insert(pcm.end(), bytes, bytes + buffer.size() * 2);
  }
  xmp_end_player(ctx);
  xmp_release_module(ctx);
  xmp_free_context(ctx);

  std::vector<uint8_t> wav;
  wav.insert(wav.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size leaves out its own 8-byte header: 4 bytes for WAVE, 24 for the fmt chunk and 8
  // for the data header make 36. The ten-minute cap, about 106 MB, keeps the sizes within 32 bits.
  Put32(wav, static_cast<uint32_t>(36 + pcm.size()));
  wav.insert(wav.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(wav, 16);
  // The fmt fields in order: PCM, 2 channels, frame rate, 176,400 bytes a second, 4 bytes a frame,
  // 16 bits a sample.
  Put16(wav, 1);
  Put16(wav, 2);
  Put32(wav, kRate);
  Put32(wav, kRate * 4);
  Put16(wav, 4);
  Put16(wav, 16);
  wav.insert(wav.end(), {'d', 'a', 't', 'a'});
  Put32(wav, static_cast<uint32_t>(pcm.size()));
  wav.insert(wav.end(), pcm.begin(), pcm.end());
  FILE* f = std::fopen(argv[1], "wb");
  // fclose is checked too, since buffered bytes may fail to reach the disk only then.
  if (!f || std::fwrite(wav.data(), 1, wav.size(), f) != wav.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "render_tunes: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
