// Encodes float samples (interleaved, -1 to 1) as Ogg Vorbis with libvorbisenc.
// The same samples always give the same bytes: the stream serial number is fixed.
#pragma once

#include <string>
#include <vector>

std::vector<unsigned char> EncodeOggVorbis(const std::vector<float>& samples, int channels, long rate, float quality);
bool WriteOggVorbis(const std::string& path, const std::vector<float>& samples, int channels, long rate, float quality);
